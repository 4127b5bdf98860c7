#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

// Answers the real modal dialogs the way an operator would. Arm an answer
// before the call that opens the dialog; once the dialog has closed, the
// returned record holds what it showed.
namespace dialogs {

struct Seen
{
    bool appeared = false;
    QString title;
    QString text;      // labels (or the message box's text) and read-only text boxes, one per line
    QString className; // of the modal widget
};

using Action = std::function<void(QWidget *dialog)>;

// Waits for the next modal widget that has not been answered yet, records it
// and runs the action on it. Answers armed together are used in order.
std::shared_ptr<Seen> answer(Action action, int timeoutMs = 10000);

// Actions.
Action clickButton(const QString &caption); // caption without '&', e.g. "Sim", "OK"
Action pressKey(int key);                   // sent to the dialog's focus widget
Action closeWindow();                       // the title bar's close button
Action chooseFile(const QString &path);     // fills a QFileDialog and accepts it

std::shared_ptr<Seen> answerButton(const QString &caption, int timeoutMs = 10000);
std::shared_ptr<Seen> answerKey(int key, int timeoutMs = 10000);

// True when every armed answer has been used.
bool allAnswered();
// Drops answers still waiting (end of a test).
void reset();

} // namespace dialogs
