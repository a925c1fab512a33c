// The client's list of every tabular list: a report list that draws its rows
// itself (selected rows in RGB(132, 192, 252), over-long cells cut with "..."),
// keeps a copy of every cell's text so it sorts without asking the view, sorts
// on a header click by text, number or dotted address, shows a tool tip per
// row and tells its owner about sorting, the Delete key and typed characters.
//
// Rows are addressed by index as in a list control; each row inserted here
// owns its record (texts, user data, note). Called on the window thread only.
#ifndef CLIENTUI_CREPORTCTRL_H
#define CLIENTUI_CREPORTCTRL_H

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace clientui {

// The notification codes of the list (the signals carry their fields).
#define REPORT_NOTIFY_SORTED 101
#define REPORT_NOTIFY_DELETE_KEY 102
#define REPORT_NOTIFY_CHAR 103

#define REPORT_SELECTED_RGB 132, 192, 252
#define REPORT_FOCUS_CELL_RGB 115, 186, 226

class CReportCtrl : public QTreeWidget {
    Q_OBJECT

public:
    explicit CReportCtrl(QWidget *parent = nullptr);
    ~CReportCtrl() override;

    // ---- columns -------------------------------------------------------------------
    // format: the column's text alignment (Qt::AlignLeft, AlignRight, AlignHCenter).
    int InsertColumn(int index, const QString &heading, int format = Qt::AlignLeft, int width = 80);
    bool DeleteColumn(int index);
    bool DeleteAllColumns();
    int GetColumnCount() const;
    virtual void SetIpColumn(int column) { m_nIpColumn = column; }
    virtual void SetNumberColumn(int column) { m_nNumberColumn = column; }
    void SetFocusColumnLimit(int column) { m_nFocusColumnLimit = column; }
    // Stores the text for an empty list (shown in the middle while empty);
    // returns the row count when there are rows, 0 otherwise.
    int SetEmptyText(const QString &text);
    const QString &EmptyText() const { return m_EmptyText; }
    // Pixels added to the font's height for the row height.
    void SetExtraRowHeight(int pixels);
    virtual int RowHeight() const;
    // The image column shows each row's picture (SetItemImage) instead of text.
    void SetImageColumn(int column, const QList<QPixmap> &images, int size = 10);
    void SetSmallImages(const QList<QPixmap> &images) { m_SmallImages = images; }

    // ---- rows ------------------------------------------------------------------------
    // The row's index, or -1.
    int InsertItem(int index, const QString &text, int image = -1);
    bool SetItemText(int row, int column, const QString &text);
    QString GetItemText(int row, int column) const;
    bool SetItemData(int row, quintptr value);
    quintptr GetItemData(int row) const;   // 0 for a row without its record
    virtual bool SetItemToolTip(int row, const QString &text);
    // At most 63 characters; an empty text keeps the note.
    virtual void SetItemNote(int row, const QString &text);
    bool SetItemImage(int row, int column, int image);
    bool DeleteItem(int row);
    bool DeleteAllItems();
    int GetItemCount() const { return topLevelItemCount(); }
    bool IsValidIndex(int row) const { return row >= 0 && row < GetItemCount(); }
    bool IsItemSelected(int row) const;
    void SetItemSelected(int row, bool selected);
    void SetFullRowSelect(bool on);
    int GetSelectedCount() const;
    // The first selected row after after (below 0 starts at row 0), -1 when none.
    int GetNextSelectedItem(int after) const;
    void SetCheckboxes(bool on);
    bool HasCheckboxes() const { return m_bCheckboxes; }
    bool GetCheck(int row) const;
    void SetCheck(int row, bool checked);
    // The cell the last left or right press hit, -1 when none.
    int ClickedColumn() const { return m_nClickedColumn; }
    // The tool-tip text over a cell: the note in column 1, else the row's tip.
    QString ToolTipText(int row, int column) const;

    // ---- sorting -----------------------------------------------------------------------
    void SortByText(int column, bool ascending);
    void SortByAddressOrNumber(int column, bool ascending, bool number);
    int SortColumn() const { return m_nSortColumn; }
    bool SortAscending() const { return m_bSortAscending; }

    // ---- drawing -----------------------------------------------------------------------
    // The cell text cut to width pixels with "..." (the result is the caller's).
    static QString MakeShortString(const QFontMetrics &metrics, const QString &text, int width);
    // Whether the focus cell may be drawn in this column.
    virtual bool DrawsFocusCell(int column) const { return column > m_nFocusColumnLimit; }

signals:
    // 101: after a header click has sorted the list.
    void Sorted(bool ascending, int column);
    // 102: Delete pressed while rows are selected.
    void DeleteKeyPressed(int selectedCount);
    // 103: a character typed without Ctrl (it does not move the selection).
    void CharTyped(unsigned character, unsigned repeat, unsigned flags);

protected:
    // A left press on a row of a list with check boxes: flips its check.
    virtual void PressCheck(int row);
    // Around a sort, which takes every row out and puts it back: a row's
    // cell widgets would go with it.
    virtual void RowsAboutToMove() {}
    virtual void RowsMoved() {}

    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class ReportDelegate;
    class ReportItem;
    ReportItem *Row(int row) const;
    void RebuildTexts();
    void OnHeaderClicked(int column);
    void Sort(int column, bool ascending, int kind);

    int m_nIpColumn = -1;
    int m_nNumberColumn = -1;
    int m_nClickedColumn = -1;
    int m_nFocusColumnLimit = -1;
    int m_nImageColumn = -1;
    int m_nImageSize = 10;
    int m_nExtraRowHeight = 0;
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    bool m_bCheckboxes = false;
    QString m_EmptyText;
    QList<QPixmap> m_ColumnImages;
    QList<QPixmap> m_SmallImages;
};

} // namespace clientui

#endif
