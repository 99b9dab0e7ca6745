#pragma once

#include "core/ModuleStatus.h"
#include "core/PassReport.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace quorvel
{

// What users read about monitoring, written once for the views, the tray, the
// notifications and the history window.

// 未使用, 未接続, 接続確認, 警告！, and 未確認 for a point the pass could not probe.
QString outcomeWord(Outcome outcome);

// The summary of a pass: Warning when any point did not answer, else NotProbed when a point
// could not be probed, else Unresolved when any name could not be resolved, else Normal.
PassLevel summaryLevel(const QList<PointReport> &points);
// 正常, 未接続端末アリ, 警告！, 監視できません
QString levelWord(PassLevel level);
// The graphic view's summary colour: light blue, white, red, white (0xRRGGBB).
uint32_t levelRgb(PassLevel level);

// Colours of a point's outcome: the text view's status cell and the graphic view's label.
ViewColor statusColor(Outcome outcome);
ViewColor labelColor(Outcome outcome);

// 「経理PC（127.100.0.3）」; an address that could not be resolved reads
// 「printer01（名前を解決できません）」.
QString pointText(const QString &name, const QString &address);

// 「1時間03分12秒」, 「6分00秒」, 「45秒」, from whole seconds: the one way every window,
// notification and export of the program writes a length of time.
QString durationText(qint64 seconds);

// 「0.4 ms」: a round trip, to a tenth of a millisecond below 10 ms; 「0.1 ms 未満」 below that.
QString rttText(double milliseconds);

// Between the two ends of a span of time: ～ (U+FF5E).
inline const QString kRangeDash = QStringLiteral("～");

} // namespace quorvel
