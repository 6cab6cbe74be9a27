/*
 * Builds the list of serial port names for a drop-down, and answers questions about that list.
 * Names come from QSerialPortInfo. Outside Windows, their system locations are passed to
 * StableNames, which adds links that resolve to the same devices. PortToolTip accepts either kind
 * of name. PortNameForText and KeepsTypedText handle what the user types.
 */
#include "link/port_list.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace qeb::link {

QStringList AvailablePortNames() {
    QStringList names;
    QStringList locations;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        names << port.portName();
        locations << port.systemLocation();
    }
#ifndef Q_OS_WIN
    // On Windows only the listed names appear; elsewhere all link names follow all listed names.
    names << StableNames(locations, QString::fromLatin1(kStableNamesFolder));
#endif
    return names;
}

QStringList StableNames(const QStringList& systemLocations, const QString& byIdFolder) {
    const QFileInfoList links =
        QDir(byIdFolder)
            .entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    QStringList names;
    for (const QString& location : systemLocations) {
        // Empty when the location no longer resolves; the check below stops two unresolvable paths
        // from matching as equal empties.
        const QString device = QFileInfo(location).canonicalFilePath();
        for (const QFileInfo& link : links) {
            // The outer loop over devices sets the order; a device with two links yields both,
            // sorted by name.
            if (link.isSymLink() && !device.isEmpty() && link.canonicalFilePath() == device) {
                names << link.absoluteFilePath();
            }
        }
    }
    return names;
}

QString PortToolTip(const QString& name) {
    const QString device =
        name.startsWith(QLatin1Char('/')) ? QFileInfo(name).canonicalFilePath() : QString();
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        if (port.portName() != name && (device.isEmpty() || port.systemLocation() != device)) {
            continue;
        }
        QStringList lines;
        // Empty fields are skipped, so a port with only a description gives one line; the first
        // matching port decides.
        for (const QString& known :
             {port.description(), port.manufacturer(), port.serialNumber()}) {
            if (!known.isEmpty()) {
                lines << known;
            }
        }
        return lines.join(QLatin1Char('\n'));
    }
    return {};
}

QString PortNameForText(const QString& text) {
    return text.isEmpty() ? QString::fromLatin1(kDefaultPortName) : text;
}

bool KeepsTypedText(const QString& text) {
    if (text.isEmpty()) {
        return true;
    }
    const QChar first = text.front();
#ifdef Q_OS_WIN
    // Case-sensitive: "COM3" stays, "com3" is cleared.
    return first == QLatin1Char('C') || first == QLatin1Char('O') || first == QLatin1Char('M');
#else
    const char16_t c = first.unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'/';
#endif
}

}  // namespace qeb::link
