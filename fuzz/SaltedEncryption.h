#pragma once

// The writing side of an encrypted data container with the salt a harness
// chooses. TEncryption's own BeginEncrypt draws a random salt, so that every
// input would derive its keys anew; with one fixed salt a run derives them
// once (fuzzing builds keep the last derivations, see AesLib.cpp).

#include "packprobe/core/AesLib.h"

#include <QByteArray>

#include <array>
#include <cstring>

// Written over the salt of every container (its first 8, 12 or 16 bytes).
inline constexpr std::array<uchar, 16> FixedSalt = {'a', ' ', 'f', 'i', 'x', 'e', 'd', ' ',
                                                    's', 'a', 'l', 't', ' ', 'f', 'o', 'r'};

class TSaltedEncryption : public packprobe::TEncryption
{
public:
    TSaltedEncryption(const QByteArray &password, int mode) : TEncryption(password, mode, 64) {}

    // Derives the keys for the salt (SaltLength(KeyMode()) bytes) and gives
    // the password verifier they make; false when the derivation fails.
    // EncryptBlock and FinishEncrypt then write the container's data and code.
    bool Begin(const uchar *salt, uchar *verifier)
    {
        if (!DeriveKeys(salt))
            return false;
        std::memcpy(verifier, FCryptCtx.Verifier.data(), VerifierLength);
        return true;
    }
};
