#include "options/ini_text.h"

#include <QStringView>
#include <algorithm>
#include <optional>
#include <utility>

namespace qeb::options {
namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    return (c | 0x20) - u'a' + 10;
}

// What a backslash and `c` stand for, where that is one character.
std::optional<char16_t> SimpleEscape(char16_t c) {
    constexpr std::pair<char16_t, char16_t> kEscapes[] = {
        {u'a', u'\a'}, {u'b', u'\b'}, {u'f', u'\f'},  {u'n', u'\n'}, {u'r', u'\r'}, {u't', u'\t'},
        {u'v', u'\v'}, {u'"', u'"'},  {u'\'', u'\''}, {u'?', u'?'},  {u'\\', u'\\'}};
    for (const auto& [letter, meaning] : kEscapes) {
        if (c == letter) {
            return meaning;
        }
    }
    return std::nullopt;
}

// The escapes older versions read in a value; a backslash before anything else stands for
// itself.
QString Unescape(QStringView text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\\' || i + 1 == text.size()) {
            result += QChar(c);
            continue;
        }
        const char16_t next = text[i + 1].unicode();
        if (const std::optional<char16_t> simple = SimpleEscape(next)) {
            result += QChar(*simple);
            ++i;
            continue;
        }
        // As before, the digits run on and the code is cut to 16 bits: "\154000" was, and stays,
        // a lone surrogate, which the checks refuse.
        if (next == u'x' && i + 2 < text.size() && IsHexDigit(text[i + 2].unicode())) {
            char16_t code = 0;
            qsizetype j = i + 2;
            for (; j < text.size() && IsHexDigit(text[j].unicode()); ++j) {
                code = static_cast<char16_t>((code << 4) + HexValue(text[j].unicode()));
            }
            result += QChar(code);
            i = j - 1;
            continue;
        }
        if (next >= u'0' && next <= u'7') {
            char16_t code = 0;
            qsizetype j = i + 1;
            for (; j < text.size() && text[j] >= u'0' && text[j] <= u'7'; ++j) {
                code = static_cast<char16_t>((code << 3) + (text[j].unicode() - u'0'));
            }
            result += QChar(code);
            i = j - 1;
            continue;
        }
        result += QChar(c);
    }
    return result;
}

// Earlier versions wrote a text that began with '@' with another in front, and one holding a NUL
// as "@String(...)".
QString WithoutAtForm(const QString& text) {
    if (text.startsWith(QLatin1String("@@"))) {
        return text.mid(1);
    }
    if (text.startsWith(QLatin1String("@String(")) && text.endsWith(u')')) {
        return text.mid(8, text.size() - 9);
    }
    return text;
}

// What an earlier version wrote without quotes: never ';', ',' or '=' (those it quoted), a quote
// only escaped, and a backslash only as one of its escapes. A hand-written value with a lone
// backslash, as in "x\y", is none of these and stays as written.
bool IsOlderUnquotedForm(QStringView text) {
    bool escaped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u';' || c == u',' || c == u'=' || c == u'"') {
            return false;
        }
        if (c != u'\\') {
            continue;
        }
        if (i + 1 == text.size()) {
            return false;
        }
        const char16_t next = text[i + 1].unicode();
        const bool known =
            next == u'\\' || next == u'"' || next == u'0' || next == u'a' || next == u'b' ||
            next == u'f' || next == u'n' || next == u'r' || next == u't' || next == u'v' ||
            (next == u'x' && i + 2 < text.size() && IsHexDigit(text[i + 2].unicode()));
        if (!known) {
            return false;
        }
        escaped = true;
        ++i;
    }
    return escaped || text.startsWith(QLatin1String("@@")) ||
           (text.startsWith(QLatin1String("@String(")) && text.endsWith(u')'));
}

bool IsControl(char16_t c) {
    return c < 0x20 || c == 0x7f;
}

}  // namespace

std::vector<IniLine> SplitIniLines(const QByteArray& bytes) {
    std::vector<IniLine> lines;
    lines.reserve(static_cast<std::size_t>(bytes.count('\n')) + 1);
    QString group;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        IniLine line;
        line.raw = bytes.mid(start, end - start);
        start =
            end + (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);

        line.group = group;
        if (line.raw.isEmpty()) {
            lines.push_back(std::move(line));
            continue;
        }
        QByteArray content = line.raw;
        if (lines.empty() && content.startsWith("\xEF\xBB\xBF")) {
            content.remove(0, 3);
        }
        const QString text = QString::fromUtf8(content);
        qsizetype first = 0;
        while (first < text.size() && IsBlank(text[first])) {
            ++first;
        }
        const QStringView rest = QStringView(text).mid(first);
        if (rest.startsWith(u'[')) {
            const qsizetype close = rest.indexOf(u']');
            group = (close < 0 ? rest.mid(1) : rest.mid(1, close - 1)).trimmed().toString();
            line.group = group;
            line.section = true;
        } else if (!rest.isEmpty() && !rest.startsWith(u';') && !rest.startsWith(u'#')) {
            const qsizetype equals = rest.indexOf(u'=');
            if (equals >= 0) {
                QStringView key = rest.left(equals);
                line.spaceBeforeEquals = !key.isEmpty() && IsBlank(key.back());
                while (!key.isEmpty() && IsBlank(key.back())) {
                    key.chop(1);
                }
                line.key = key.toString();
                line.value = rest.mid(equals + 1).toString();
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

IniValue ReadIniValue(const IniLine& line, ValueKind kind) {
    IniValue value;
    QStringView raw(line.value);
    if (kind == ValueKind::Word) {
        raw = raw.left(
            std::find_if(raw.begin(), raw.end(), [](QChar c) { return c == u';' || c == u'#'; }) -
            raw.begin());
    }
    qsizetype start = 0;
    while (start < raw.size() && IsBlank(raw[start])) {
        ++start;
    }
    qsizetype end = raw.size();
    while (end > start && IsBlank(raw[end - 1])) {
        --end;
    }
    const QStringView body = raw.mid(start, end - start);
    if (body.size() >= 2 && body.front() == u'"' && body.back() == u'"') {
        // Spaces outside the quotes cannot have been meant as part of the value.
        value.text = WithoutAtForm(Unescape(body.mid(1, body.size() - 2)));
        return value;
    }
    const bool keyEqualsValue = line.spaceBeforeEquals && start == 1 && raw.front() == u' ';
    value.spacesDropped =
        kind == ValueKind::Text && ((start > 0 && !keyEqualsValue) || end < raw.size());
    if (IsOlderUnquotedForm(body)) {
        value.text = WithoutAtForm(Unescape(body));
        value.olderForm = kind == ValueKind::Text;
    } else {
        value.text = body.toString();
    }
    return value;
}

QByteArray WriteIniValue(const QString& text) {
    // Read back without the first '@', so a text that begins with "@@" keeps both.
    const QString body = text.startsWith(u'@') ? QLatin1Char('@') + text : text;
    bool quoted = body.startsWith(u'@') ||
                  (!body.isEmpty() && (IsBlank(body.front()) || IsBlank(body.back())));
    for (const QChar c : body) {
        const char16_t u = c.unicode();
        // ';', ',' and '=' need no quotes here, but an earlier version reading the file would
        // have cut the value at them.
        if (u == u';' || u == u',' || u == u'=' || u == u'"' || u == u'\\' || IsControl(u)) {
            quoted = true;
        }
    }
    if (!quoted) {
        return body.toUtf8();
    }
    QString escaped = QStringLiteral("\"");
    bool hexFollows = false;
    for (const QChar c : body) {
        const char16_t u = c.unicode();
        if (hexFollows && IsHexDigit(u)) {
            escaped += QStringLiteral("\\x%1").arg(static_cast<uint>(u), 2, 16, QLatin1Char('0'));
            continue;
        }
        hexFollows = false;
        if (u == u'\\' || u == u'"') {
            escaped += QLatin1Char('\\');
            escaped += c;
        } else if (u == u'\t') {
            escaped += QLatin1String("\\t");
        } else if (u == u'\n') {
            escaped += QLatin1String("\\n");
        } else if (u == u'\r') {
            escaped += QLatin1String("\\r");
        } else if (IsControl(u)) {
            // The digits of "\x" run on, so a hex digit right after one is escaped too.
            escaped += QStringLiteral("\\x%1").arg(static_cast<uint>(u), 2, 16, QLatin1Char('0'));
            hexFollows = true;
        } else {
            escaped += c;
        }
    }
    escaped += QLatin1Char('"');
    return escaped.toUtf8();
}

}  // namespace qeb::options
