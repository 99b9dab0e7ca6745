#pragma once

#include "core/Prober.h"

#include <QString>
#include <QVector>
#include <cstdint>

namespace quorvel
{

struct PublicModule;
struct PassReport;

// A colour as the views take it: an RGB value or one of the platform's system colours.
struct ViewColor {
    enum Kind { Rgb, Menu, Window };
    Kind kind = Rgb;
    uint32_t rgb = 0; // 0xRRGGBB when kind is Rgb
    static ViewColor fromRgb(uint32_t v) { return {Rgb, v}; }
    static ViewColor menu() { return {Menu, 0}; }
    static ViewColor window() { return {Window, 0}; }
    bool operator==(const ViewColor &o) const { return kind == o.kind && rgb == o.rgb; }
};

// The text view's controls that a pass writes, in the order it writes them.
class TextViewSink
{
public:
    virtual ~TextViewSink() = default;
    virtual void setStatusColor(int point, ViewColor color) = 0;
    virtual void setStatusText(int point, const QString &text) = 0;
    virtual void setAddressText(int point, const QString &text) = 0;
    virtual void setAddressBackground(int point, ViewColor color) = 0;
};

// The graphic view's controls that a pass writes.
class GraphicViewSink
{
public:
    virtual ~GraphicViewSink() = default;
    virtual void setPicture(int point, int pictureNumber) = 0; // 1 to 18
    virtual void setLabelColor(int point, ViewColor color) = 0;
    virtual void setLabelText(int point, const QString &text) = 0;
    virtual void setSummaryColor(ViewColor color) = 0;
    virtual void setSummaryText(const QString &text) = 0;
};

// Gives the pass the view it writes; asking for a view may create it, hidden.
class ViewProvider
{
public:
    virtual ~ViewProvider() = default;
    virtual TextViewSink &textView() = 0;
    virtual GraphicViewSink &graphicView() = 0;
};

// NotProbed: a point to be probed in a pass that could send nothing ("cannot probe", or ICMP
// refused this once): nothing is known of it, least of all that it is down.
enum class Outcome { NotInUse, NotResolved, Answered, NotAnswered, NotProbed };

// A pass as it begins: the point table, view mode and log switch as they stand then, the
// outcomes known without a probe, and one probe request per point to be probed.
struct PassPlan {
    QString name[6], address[6];
    Outcome outcome[6] = {}; // final for the points that are not probed
    QVector<ProbeRequest> requests;
    QVector<int> probedPoint; // the point of each request
    int viewMode = 0;
    bool graphic = false; // the graphic view is written
    bool logging = false;
};
PassPlan planPass(const PublicModule &state);

// One row of the text view as a pass writes it.
void showTextRow(TextViewSink &view, int point, Outcome outcome, const QString &address);
// A finished pass shown in a view: the rows (or pictures and labels) in index order, then
// the graphic view's summary.
void showPass(TextViewSink &view, const PassReport &pass);
void showPass(GraphicViewSink &view, const PassReport &pass);

} // namespace quorvel
