#pragma once

#include <QByteArray>
#include <QString>

namespace mailmend {

// The text of an HTML document (UTF-8) as plain text, for showing a mail
// that has only HTML. The document is parsed by the XML library's HTML
// parser with the network forbidden; nothing it refers to is ever loaded
// or opened (images, style sheets, frames), scripts and styles are left
// out, and links and images show their text. Paragraphs, list items, table
// rows and line breaks become lines.
QString HtmlToPlainText(const QByteArray &html);

} // namespace mailmend
