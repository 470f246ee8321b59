#pragma once

// What the units that read mails with the mail header library share: its
// one-time set-up with the parser options of this program, and owners for
// the library's objects and strings.

#include <QDateTime>

#include <gmime/gmime.h>

#include <memory>

namespace mailmend {

// The library is set up once per process; its parser options say how raw
// 8-bit text in headers is read: UTF-8 where it is valid, else the legacy
// code page of mail programs.
GMimeParserOptions *MailParserOptions();

struct TGFree
{
    void operator()(char *p) const { g_free(p); }
};
using TGString = std::unique_ptr<char, TGFree>;

struct TGObjectUnref
{
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using TGObject = std::unique_ptr<T, TGObjectUnref>;

struct TDateTimeUnref
{
    void operator()(GDateTime *p) const { g_date_time_unref(p); }
};

// The date with its own offset from UTC; invalid for nullptr.
QDateTime DateTimeOf(GDateTime *date);

} // namespace mailmend
