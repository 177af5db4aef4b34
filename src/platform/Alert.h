#pragma once
// Every modal question or message of the application goes through Alert::run.
// In the application it shows a QMessageBox (window-modal over `parent` when
// given). Tests install a scripted responder that answers in turn and records
// what was asked, so no real dialog ever blocks a test.
#include <QString>
#include <QStringList>
#include <functional>

class QMessageBox;
class QWidget;

struct AlertRequest {
    enum Style { Warning, Informational, Critical };
    QString title;
    QString message;
    QStringList buttons;        // first is the default; up to three; empty means one "OK"
    QString checkBoxText;       // optional check box accessory
    bool checkBoxChecked = false;
    Style style = Warning;
    QWidget *parent = nullptr;
};

struct AlertResponse {
    int button = 0;             // index into AlertRequest::buttons (0 first)
    bool checkBoxChecked = false;
};

namespace Alert {
AlertResponse run(const AlertRequest &request);

// Convenience: title, message, buttons; returns the index of the pressed button.
int ask(const QString &title, const QString &message, const QStringList &buttons, QWidget *parent = nullptr);

// The dialog run() shows, not yet shown: the title is its main text, the
// message its informative text, the caption the application's name (a title
// of several lines would not fit a window caption). The caller owns it.
QMessageBox *makeDialog(const AlertRequest &request);

using Responder = std::function<AlertResponse(const AlertRequest &)>;
// Tests: replace the real dialog. nullptr restores it.
void setResponder(Responder responder);
}  // namespace Alert

// Test helper: answers with the queued button indices in turn (0 once they run
// out) and keeps every request it saw.
class ScriptedAlerts {
public:
    ScriptedAlerts();
    ~ScriptedAlerts();
    void answer(int button, bool checkBox = false) { mAnswers.append({button, checkBox}); }
    const QList<AlertRequest> &asked() const { return mAsked; }
    int count() const { return int(mAsked.size()); }
    void clear() { mAsked.clear(); mAnswers.clear(); }

private:
    QList<AlertResponse> mAnswers;
    QList<AlertRequest> mAsked;
};
