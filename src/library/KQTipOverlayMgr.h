#pragma once
// A dark transient text label shown in the middle of a view for 3.6 seconds.
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

class KQTipOverlayMgr : public QObject {
    Q_OBJECT
public:
    static KQTipOverlayMgr *sharedInstance();
    void showTip(const QString &tip, QWidget *view);  // showTip:inView:
    QLabel *titleLabel() const { return mTitleLabel; }
    QString lastTip() const { return mLastTip; }

private:
    KQTipOverlayMgr() = default;
    QPointer<QLabel> mTitleLabel;
    QString mLastTip;
};
