#include "platform/Alert.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <memory>

#include "platform/L10n.h"
#include "platform/MainThread.h"

namespace {
QMutex gResponderMutex;
Alert::Responder gResponder;

const char kIndexProperty[] = "alertButtonIndex";

AlertResponse runDialog(const AlertRequest &r)
{
    std::unique_ptr<QMessageBox> box(Alert::makeDialog(r));
    box->exec();
    AlertResponse out;
    if (QAbstractButton *clicked = box->clickedButton())
        out.button = std::max(0, clicked->property(kIndexProperty).toInt());
    out.checkBoxChecked = box->checkBox() && box->checkBox()->isChecked();
    return out;
}
}  // namespace

QMessageBox *Alert::makeDialog(const AlertRequest &r)
{
    auto *box = new QMessageBox(r.parent);
    box->setWindowTitle(QGuiApplication::applicationDisplayName());
    box->setText(r.title);
    box->setInformativeText(r.message);
    switch (r.style) {
    case AlertRequest::Warning: box->setIcon(QMessageBox::Warning); break;
    case AlertRequest::Informational: box->setIcon(QMessageBox::Information); break;
    case AlertRequest::Critical: box->setIcon(QMessageBox::Critical); break;
    }
    if (r.parent)
        box->setWindowModality(Qt::WindowModal);
    QStringList titles = r.buttons;
    if (titles.isEmpty())
        titles << L10n::text("OK");
    QPushButton *first = nullptr;
    for (int i = 0; i < titles.size() && i < 3; ++i) {
        auto role = i == 0 ? QMessageBox::AcceptRole : (i == 1 && titles.size() == 2 ? QMessageBox::RejectRole
                                                                                     : QMessageBox::ActionRole);
        QPushButton *b = box->addButton(titles.at(i), role);
        b->setProperty(kIndexProperty, i);
        if (!first)
            first = b;
    }
    box->setDefaultButton(first);
    if (!r.checkBoxText.isEmpty()) {
        auto *check = new QCheckBox(r.checkBoxText, box);
        check->setChecked(r.checkBoxChecked);
        box->setCheckBox(check);
    }
    return box;
}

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
