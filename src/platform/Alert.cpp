#include "platform/Alert.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>

#include "platform/L10n.h"
#include "platform/MainThread.h"

namespace {
QMutex gResponderMutex;
Alert::Responder gResponder;

AlertResponse runDialog(const AlertRequest &r)
{
    QMessageBox box(r.parent);
    box.setWindowTitle(r.title);
    box.setText(r.title);
    box.setInformativeText(r.message);
    switch (r.style) {
    case AlertRequest::Warning: box.setIcon(QMessageBox::Warning); break;
    case AlertRequest::Informational: box.setIcon(QMessageBox::Information); break;
    case AlertRequest::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    if (r.parent)
        box.setWindowModality(Qt::WindowModal);
    QStringList titles = r.buttons;
    if (titles.isEmpty())
        titles << L10n::text("OK");
    QList<QPushButton *> buttons;
    for (int i = 0; i < titles.size() && i < 3; ++i) {
        auto role = i == 0 ? QMessageBox::AcceptRole : (i == 1 && titles.size() == 2 ? QMessageBox::RejectRole
                                                                                     : QMessageBox::ActionRole);
        buttons.append(box.addButton(titles.at(i), role));
    }
    box.setDefaultButton(buttons.first());
    QCheckBox *check = nullptr;
    if (!r.checkBoxText.isEmpty()) {
        check = new QCheckBox(r.checkBoxText, &box);
        check->setChecked(r.checkBoxChecked);
        box.setCheckBox(check);
    }
    box.exec();
    AlertResponse out;
    out.button = std::max<qsizetype>(0, buttons.indexOf(qobject_cast<QPushButton *>(box.clickedButton())));
    out.checkBoxChecked = check && check->isChecked();
    return out;
}
}  // namespace

AlertResponse Alert::run(const AlertRequest &request)
{
    Responder responder;
    {
        QMutexLocker lock(&gResponderMutex);
        responder = gResponder;
    }
    if (responder)
        return responder(request);
    AlertResponse out;
    // Dialogs only ever run on the main thread; a worker waits for the answer.
    MainThread::postAndWait([&] { out = runDialog(request); });
    return out;
}

int Alert::ask(const QString &title, const QString &message, const QStringList &buttons, QWidget *parent)
{
    AlertRequest r;
    r.title = title;
    r.message = message;
    r.buttons = buttons;
    r.parent = parent;
    return run(r).button;
}

void Alert::setResponder(Responder responder)
{
    QMutexLocker lock(&gResponderMutex);
    gResponder = std::move(responder);
}

ScriptedAlerts::ScriptedAlerts()
{
    Alert::setResponder([this](const AlertRequest &r) {
        mAsked.append(r);
        if (mAnswers.isEmpty())
            return AlertResponse{};
        return mAnswers.takeFirst();
    });
}

ScriptedAlerts::~ScriptedAlerts() { Alert::setResponder(nullptr); }
