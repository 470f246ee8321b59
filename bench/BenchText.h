/*
 * Produces a fixed pseudo-random stream of English-like words, numbers and punctuation in pieces
 * the caller asks for, until a total size set at construction is used up. One xorshift state
 * drives both word choice and punctuation and carries over between calls to next, so the same
 * sequence of piece sizes always yields the same bytes. Callers loop on next until atEnd.
 */
#pragma once

// Deterministic text for the packprobe benchmarks.

#include <QByteArray>

// Text with the statistics of prose and logs: words of varied length and
// frequency, numbers, punctuation, line structure. Compresses about 3:1.
class TextSource
{
public:
    explicit TextSource(qint64 size) : FLeft(size) {}

    QByteArray next(qint64 max)
    {
        static const char *const words[] = {
            "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with",
            "be", "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which",
            "but", "have", "an", "had", "they", "you", "were", "their", "one", "all", "we",
            "backup", "archive", "restore", "volume", "encrypted", "schedule", "incremental",
            "differential", "checksum", "verification", "destination", "source", "folder",
            "document", "spreadsheet", "presentation", "photograph", "Vaultkeep", "Monday",
            "Tuesday", "Wednesday", "Thursday", "Friday", "January", "December", "network",
            "server", "account", "password", "settings", "configuration", "application"};
        constexpr quint32 count = sizeof(words) / sizeof(words[0]);
        QByteArray out;
        const qint64 wanted = qMin(max, FLeft);
        out.reserve(wanted + 64);
        while (out.size() < wanted) {
            const quint32 r = step();
            // Zipf-like: low indices far more often.
            const quint32 index = quint32((quint64(r % 1000) * (r % 1000)) * count / 1000000);
            // Squaring r % 1000 pushes draws toward the front: half of all draws land in the first
            // quarter of the list (with 68 words, 500 gives 17), and even 999 gives only count -
            // 1.
            out.append(words[index % count]);
            const quint32 p = step() % 100;
            if (p < 4)
                out.append(QByteArray::number(step() % 100000));
            if (p < 8) {
                out.append(", ");
            } else if (p < 12) {
                out.append(".\n");
            } else if (p < 13) {
                out.append(":\n\t");
            } else {
                out.append(' ');
            }
        }
        // The last word or number can run past wanted; cutting it keeps FLeft exact so atEnd is
        // reached.
        out.truncate(wanted);
        FLeft -= out.size();
        return out;
    }
    bool atEnd() const { return FLeft == 0; }

private:
    quint32 step()
    {
        FState ^= FState << 13;
        FState ^= FState >> 17;
        FState ^= FState << 5;
        return FState;
    }
    qint64 FLeft;
    quint32 FState = 2463534242u;
};
