#pragma once

#include "core/ModuleStatus.h"

namespace quorvel
{

// Views that drop what a pass shows, so that a figure measures the pass alone.
class NullViews : public ViewProvider, public TextViewSink, public GraphicViewSink
{
public:
    TextViewSink &textView() override { return *this; }
    GraphicViewSink &graphicView() override { return *this; }
    void setStatusColor(int, ViewColor) override {}
    void setStatusText(int, const QString &) override {}
    void setAddressText(int, const QString &) override {}
    void setAddressBackground(int, ViewColor) override {}
    void setPicture(int, int) override {}
    void setLabelColor(int, ViewColor) override {}
    void setLabelText(int, const QString &) override {}
    void setSummaryColor(ViewColor) override {}
    void setSummaryText(const QString &) override {}
};

} // namespace quorvel
