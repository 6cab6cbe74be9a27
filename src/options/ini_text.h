#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace qeb::options {

// qeb01-options.ini as text. Users write it by hand, so a value is taken as written: comments are
// whole lines beginning with ';' or '#', and everything after a key's first '=' is its value,
// ';', ',', '#', '\' and quotes included, but for the spaces around it. Only the forms this
// program and its earlier versions write are read otherwise: a value wholly in double quotes with
// backslash escapes, and a leading "@@" standing for one '@'. Earlier versions also wrote "\\"
// and "\"" without quotes; such a value is read as they meant it, and the reader says so.

// One line as it stands in the file, so that a save keeps every line it does not set byte for
// byte.
struct IniLine {
    QByteArray raw;              // without its line end
    QString group;               // the [section] the line is in; empty before the first
    bool section = false;        // a "[group]" line
    std::optional<QString> key;  // set on a "key=value" line
    QString value;               // everything after the first '=', spaces included
    bool spaceBeforeEquals = false;
};

std::vector<IniLine> SplitIniLines(const QByteArray& bytes);

enum class ValueKind {
    Text,
    Word,  // a number or true/false: nothing in one is a ';' or '#', so those begin a comment
};

struct IniValue {
    QString text;
    // Spaces or tabs at the value's edges that are not the one space of "key = value" were left
    // out: the value may have been meant with them.
    bool spacesDropped = false;
    // Not in quotes, yet in the escaped form earlier versions wrote ("a\\b" for a\b, "@@x" for
    // @x); read that way, though a hand-written value may have meant its backslashes.
    bool olderForm = false;
};

IniValue ReadIniValue(const IniLine& line, ValueKind kind);

// The text after '=' that ReadIniValue reads back as exactly `text`; plain where nothing in it
// needs more, so that the file stays readable, and in the quoted form earlier versions read too.
QByteArray WriteIniValue(const QString& text);

}  // namespace qeb::options
