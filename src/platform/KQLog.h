#pragma once
// The process log: one line per call on stderr, prefixed with the time.
// The fixed texts that callers pass are part of the behaviour; tests capture
// the lines through setSink().
//
// Redaction: every line, before it is written anywhere (stderr or the sink),
// has each registered secret value (and its percent-encoded form) replaced by
// "***". Secrets registers every value it hands out, so no caller can leak a
// key by logging a request address that carries it.
#include <QString>
#include <QStringList>
#include <functional>

namespace KQLogging {
void write(const QString &line);
// Tests: every line also goes to the sink (from any thread). nullptr removes it.
void setSink(std::function<void(const QString &)> sink);

// From any thread. Empty values are ignored; a value stays registered for the
// life of the process (tests may clear the list).
void addRedactedValue(const QString &value);
QString redact(const QString &line);
void clearRedactedValuesForTesting();
}  // namespace KQLogging

// printf-less logging: KQLog(u"load %1 failed!"_s.arg(path)) or KQLog(QStringLiteral("text")).
inline void KQLog(const QString &line) { KQLogging::write(line); }
