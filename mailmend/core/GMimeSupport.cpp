/*
 * Sets up the mail header library once with this program's parser options, and turns the library's
 * dates into QDateTime values.
 */
#include "mailmend/core/GMimeSupport.h"

namespace mailmend {

GMimeParserOptions *MailParserOptions()
{
    // A function-local static runs the lambda once per process; the options are kept until exit.
    static GMimeParserOptions *options = [] {
        g_mime_init();
        GMimeParserOptions *o = g_mime_parser_options_new();
        const char *charsets[] = {"UTF-8", "windows-1252", nullptr};
        g_mime_parser_options_set_fallback_charsets(o, charsets);
        return o;
    }();
    return options;
}

QDateTime DateTimeOf(GDateTime *date)
{
    if (!date)
        return {};
    const qint64 seconds = g_date_time_to_unix(date);
    // The library gives the offset in microseconds: 3600000000 becomes 3600 seconds for UTC+1.
    const int offset = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, offset);
}

} // namespace mailmend
