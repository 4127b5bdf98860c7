/*
 * Answers modal dialogs from a first-in, first-out list of pending answers, each holding an
 * action, a shared Seen record and a deadline. answer() appends to the list and starts a 20 ms
 * timer parented to qApp. Each tick, poll() looks at the active modal widget: it waits while there
 * is none or the current one is hidden or already answered, and it drops the front answer once its
 * deadline has passed. Otherwise it records the dialog into Seen and runs the action. The timer
 * stops itself when the list is empty, and it needs an event loop running, such as a modal
 * dialog's own.
 */
#include "DialogAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <deque>

namespace dialogs {

namespace {

// The deadline starts counting when answer() is called, not when a dialog appears.
struct Pending
{
    Action action;
    std::shared_ptr<Seen> seen;
    QDeadlineTimer deadline;
};

std::deque<Pending> &queue()
{
    // The list lives for the whole process and is shared by every test, which is why reset()
    // exists.
    static std::deque<Pending> q;
    return q;
}

QTimer *poller();

// A dialog counts as answered until it hides, so a dialog kept and shown
// again (a colour dialog, say) is answered afresh.
class HideWatcher : public QObject
{
public:
    // Returns false so the Hide event still reaches the dialog. The filter removes itself, and
    // poll() installs it again at the next answer.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide) {
            watched->setProperty("answered", false);
            watched->removeEventFilter(this);
        }
        return false;
    }
};

HideWatcher *hideWatcher()
{
    // Created once without a parent and never deleted.
    static auto *w = new HideWatcher;
    return w;
}

// A message box gives only its main text. Other dialogs give their non-empty labels, then every
// plain-text edit, in findChildren order.
QString textOf(QWidget *dialog)
{
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        return box->text();
    QStringList parts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            parts << label->text();
    for (QPlainTextEdit *edit : dialog->findChildren<QPlainTextEdit *>())
        parts << edit->toPlainText();
    return parts.join(u'\n');
}

void poll()
{
    auto &q = queue();
    if (q.empty()) {
        poller()->stop();
        return;
    }
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog || dialog->property("answered").toBool() || !dialog->isVisible()) {
        // Only the front answer's deadline is checked, but every deadline runs from arming. With
        // two answers armed together at 10 s each, if the first dialog takes 8 s, the second has 2
        // s left.
        if (q.front().deadline.hasExpired()) {
            qWarning("dialogs: no dialog appeared in time");
            q.pop_front();
        }
        return;
    }
    Pending next = std::move(q.front());
    q.pop_front();
    // The dialog is marked before the action so that, if it stays open, the next tick does not
    // spend another answer on it.
    dialog->setProperty("answered", true);
    dialog->installEventFilter(hideWatcher());
    // Seen is filled before the action, which may close or destroy the dialog.
    next.seen->appeared = true;
    next.seen->title = dialog->windowTitle();
    next.seen->text = textOf(dialog);
    next.seen->className = QString::fromLatin1(dialog->metaObject()->className());
    next.action(dialog);
}

QTimer *poller()
{
    // Created on first use and parented to qApp, so a QApplication must exist before the first
    // answer.
    static QTimer *timer = [] {
        auto *t = new QTimer(qApp);
        t->setInterval(20);
        QObject::connect(t, &QTimer::timeout, &poll);
        return t;
    }();
    return timer;
}

} // namespace

std::shared_ptr<Seen> answer(Action action, int timeoutMs)
{
    auto seen = std::make_shared<Seen>();
    queue().push_back({std::move(action), seen, QDeadlineTimer(timeoutMs)});
    poller()->start();
    return seen;
}

Action clickButton(const QString &caption)
{
    return [caption](QWidget *dialog) {
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
            // Mnemonic '&' signs are removed before comparing, and the first visible button with
            // that caption is clicked.
            if (b->isVisible() && QString(b->text()).remove(u'&') == caption) {
                b->click();
                return;
            }
        }
        qWarning("dialogs: no button \"%s\"", qPrintable(caption));
    };
}

Action pressKey(int key)
{
    return [key](QWidget *dialog) {
        // The key goes to the focus widget so that keys such as Enter or Escape get the dialog's
        // usual handling.
        QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(target, Qt::Key(key));
    };
}

Action closeWindow()
{
    return [](QWidget *dialog) { dialog->close(); };
}

Action chooseFile(const QString &path)
{
    return [path](QWidget *dialog) {
        if (auto *fd = qobject_cast<QFileDialog *>(dialog)) {
            fd->selectFile(path);
            // The name field is looked up by its object name, and filling it too makes accept()
            // see the path.
            if (auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                edit->setText(path);
            QMetaObject::invokeMethod(fd, "accept");
        } else {
            qWarning("dialogs: expected a file dialog, got %s", dialog->metaObject()->className());
        }
    };
}

std::shared_ptr<Seen> answerButton(const QString &caption, int timeoutMs)
{
    return answer(clickButton(caption), timeoutMs);
}

std::shared_ptr<Seen> answerKey(int key, int timeoutMs)
{
    return answer(pressKey(key), timeoutMs);
}

bool allAnswered()
{
    return queue().empty();
}

void reset()
{
    queue().clear();
}

} // namespace dialogs
