// The Playback page's picture checks, on whatever shows the page: the
// offscreen suite reads widget grabs, the Xvfb suite the display's own root
// window. A PixelAt gives the colour at a point of a widget.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include "CPlaybackPage.h"
#include "CTimerListCtrl.h"
#include "CTimerShaftControl.h"
#include "TimeBarScale.h"

namespace playbacktest {

using PixelAt = std::function<QColor(QWidget *widget, const QPoint &point)>;

// Pixels of grabs of the widgets, each grabbed once at its first use.
inline PixelAt GrabbedPixels()
{
    auto grabs = std::make_shared<std::map<QWidget *, QImage>>();
    return [grabs](QWidget *widget, const QPoint &point) {
        auto it = grabs->find(widget);
        if (it == grabs->end())
            it = grabs->emplace(widget, widget->grab().toImage()).first;
        return it->second.pixelColor(point);
    };
}

// The colour a segment of a recording type is drawn in: green backup (1),
// red motion (2), blue schedule (anything else).
inline QColor TypeColour(int recordType)
{
    return recordType == 1 ? QColor(0, 255, 0) : recordType == 2 ? QColor(255, 0, 0) : QColor(0, 0, 255);
}

// Every pixel of the middle line of each row's bar cell: a segment's type
// colour inside its computed range, the cell colour everywhere else. The
// number of segments drawn, -1 after the first wrong pixel.
inline int CheckRows(clientui::CTimerListCtrl *list, int rows, const PixelAt &at)
{
    int drawn = 0;
    const QColor cell(TIMEBAR_CELL_RGB);
    for (int row = 0; row < rows; row++) {
        const clientcore::TimeBarRow *data = list->RowData(row);
        const QRect bar = list->BarCell(row);
        EXPECT_NE(nullptr, data) << row;
        EXPECT_GT(bar.width(), 0) << row;
        if (!data || bar.width() <= 0)
            return -1;
        std::vector<std::pair<int, int>> ranges;
        std::vector<QColor> colours;
        for (const clientcore::RecordFileInfo &s : data->segments) {
            int x0, x1;
            if (!clientcore::SegmentRange(list->Window(), s.start, s.duration, bar.width(), &x0, &x1))
                continue;
            ranges.push_back({x0, x1});
            colours.push_back(TypeColour(s.recordType));
            drawn++;
        }
        for (int x = 0; x < bar.width(); x++) {
            QColor want = cell;
            for (size_t i = 0; i < ranges.size(); i++)
                if (x >= ranges[i].first && x < ranges[i].second)
                    want = colours[i];
            const QColor got = at(list->viewport(), QPoint(bar.left() + x, bar.center().y()));
            if (got != want) {
                ADD_FAILURE() << "row " << row << " x " << x << ": " << got.name().toStdString() << ", not "
                              << want.name().toStdString();
                return -1;
            }
        }
    }
    return drawn;
}

// The axis's twelve major intervals: white ticks at x = 68 + 6u k from y 13
// to 28, the panel colour between them.
inline void CheckAxisTicks(clientui::CTimerShaftControl *axis, int u, const PixelAt &at)
{
    for (int k = 0; k <= 12; k++) {
        for (int y = 13; y <= 28; y++)
            ASSERT_EQ(at(axis, QPoint(68 + 6 * u * k, y)).name().toStdString(), "#ffffff") << k << " " << y;
        if (k < 12)
            ASSERT_EQ(at(axis, QPoint(68 + 6 * u * k + 3, 25)), QColor(TIMEAXIS_BACK_RGB))
                << k << ": " << at(axis, QPoint(68 + 6 * u * k + 3, 25)).name().toStdString();
    }
}

} // namespace playbacktest
