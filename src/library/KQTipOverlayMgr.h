#pragma once
// A dark transient text label shown in the middle of a view for 3.6 seconds.
#include <QObject>
#include <QPointer>
#include <QString>

#include <QLabel>  // complete type for QPointer
class QWidget;

class KQTipOverlayMgr : public QObject {
    Q_OBJECT
public:
    static KQTipOverlayMgr *sharedInstance();
    void showTip(const QString &tip, QWidget *view);  // showTip:inView:
    void hidePrompt();  // removes the label from its view, if it is in one
    QLabel *titleLabel() const { return mTitleLabel; }
    static constexpr int kShowMs = 3600;
    QString lastTip() const { return mLastTip; }

private:
    KQTipOverlayMgr() = default;
    QPointer<QLabel> mTitleLabel;
    QString mLastTip;
};
