#pragma once
// The summary window: a small window of its own holding the summary panel.
// Created by the hub on first use and kept.
#include <QObject>
#include <QPointer>

class QWidget;
class KQSummaryViewController;

class KQSummaryWndCtl : public QObject {
    Q_OBJECT
public:
    // `parent`: the main window (the summary window stays above it), or none.
    explicit KQSummaryWndCtl(QWidget *parent = nullptr);
    ~KQSummaryWndCtl() override;

    QWidget *window() const { return mWindow; }
    KQSummaryViewController *summaryViewCtl() const { return mSummaryViewCtl; }
    bool isVisible() const;
    // Shows the window and brings it to the front as the active window; it
    // opens beside the main window.
    void showWindow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> mWindow;
    KQSummaryViewController *mSummaryViewCtl = nullptr;
    bool mPlaced = false;  // placed beside the main window once
};
