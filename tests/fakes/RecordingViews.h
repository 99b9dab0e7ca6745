/*
 * Stands in for the text view and the graphic view at once and turns every write into a line of
 * text in one shared list. Because both sinks are the same object, the list also keeps the order
 * of writes across the two views, and the cui and gui prefixes tell them apart.
 */
#pragma once

#include "core/ModuleStatus.h"

#include <QStringList>

namespace quorvel
{

inline QString colorName(ViewColor c)
{
    if (c.kind == ViewColor::Menu)
        return QStringLiteral("menu");
    if (c.kind == ViewColor::Window)
        return QStringLiteral("window");
    // Padded to six digits so that leading zeros survive: 0x00CCFF becomes #00CCFF.
    return QStringLiteral("#%1").arg(c.rgb, 6, 16, QLatin1Char('0')).toUpper();
}

// Records every write of a pass as "view.control(i)=value", in order.
class RecordingViews : public ViewProvider, public TextViewSink, public GraphicViewSink
{
public:
    TextViewSink &textView() override { return *this; }
    GraphicViewSink &graphicView() override { return *this; }

    void setStatusColor(int i, ViewColor c) override { rec("cui.statusColor", i, colorName(c)); }
    void setStatusText(int i, const QString &t) override { rec("cui.status", i, t); }
    void setAddressText(int i, const QString &t) override { rec("cui.address", i, t); }
    void setAddressBackground(int i, ViewColor c) override
    {
        rec("cui.addressBack", i, colorName(c));
    }
    void setPicture(int i, int n) override { rec("gui.picture", i, QString::number(n)); }
    void setLabelColor(int i, ViewColor c) override { rec("gui.labelColor", i, colorName(c)); }
    void setLabelText(int i, const QString &t) override { rec("gui.label", i, t); }
    void setSummaryColor(ViewColor c) override { writes << "gui.summaryColor=" + colorName(c); }
    void setSummaryText(const QString &t) override { writes << "gui.summary=" + t; }

    // The brackets keep point 1 from matching point 11. Summary writes carry no index.
    QStringList forPoint(int i) const { return writes.filter(QStringLiteral("(%1)=").arg(i)); }
    QStringList writes;

private:
    void rec(const char *what, int i, const QString &v)
    {
        // The value goes in last, so a percent sign followed by a digit in a shown text is not
        // taken for a placeholder.
        writes << QStringLiteral("%1(%2)=%3").arg(QLatin1String(what)).arg(i).arg(v);
    }
};

} // namespace quorvel
