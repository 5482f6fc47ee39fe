// The Help menu's windows, as Qt dialogs: non-modal, one of each, closed with Escape or Close,
// and deleted with the main window. The Keyboard and Mouse window renders the controls' Markdown
// table with QTextDocument, so that it and the README show the same rows.
#include "platform/HelpWindows.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace platform {

namespace {

// The open dialog of this name (an object name of our own), or none.
QDialog* findDialog(QWidget* parent, const QString& name) {
    // Direct children only, so a widget nested deeper with the same object name can't match. The
    // parent is dereferenced and must not be null.
    return parent->findChild<QDialog*>(name, Qt::FindDirectChildrenOnly);
}

// The parent owns the dialog, and closing it deletes it too, so a later request finds none by this
// name and builds a new one from the data passed then.
QDialog* makeDialog(QWidget* parent, const QString& name, const QString& title) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

void addCloseButton(QDialog* dialog, QVBoxLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // The Close button has the reject role, so a click arrives as rejected; close() then triggers
    // the deletion on close.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
}

// A Help window is smaller than the main window, whatever size it would take: on Wayland the
// compositor places a dialog with respect to its parent (KWin 5.27 centres it over the parent;
// mutter 43 puts it beside or below where there is room, otherwise in the output's corner), and
// one as large as the main window hid its menu bar.
void sizeUnder(QDialog* dialog, QWidget* parent, QSize wanted) {
    QSize room = parent->size();
    dialog->resize(std::max(std::min(wanted.width(), room.width() * 3 / 4), 320),
                   std::max(std::min(wanted.height(), room.height() * 3 / 5), 200));
}

// show() returns at once, which keeps the dialog non-modal. Raising and activating matter for a
// dialog already open behind another window.
void present(QDialog* dialog) {
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace

void showControlsWindow(QWidget* parent, const std::string& markdown) {
    const QString name = QStringLiteral("controls");
    if (QDialog* open = findDialog(parent, name)) return present(open);
    QDialog* dialog = makeDialog(parent, name, QStringLiteral("Keyboard and Mouse"));
    auto* layout = new QVBoxLayout(dialog);
    auto* table = new QTextBrowser(dialog);
    table->setMarkdown(QString::fromStdString(markdown));
    table->setOpenLinks(false);
    layout->addWidget(table);
    addCloseButton(dialog, layout);
    sizeUnder(dialog, parent, QSize(640, 460));
    present(dialog);
}

void showAboutWindow(QWidget* parent, const Identity& identity, const std::string& diagnostics) {
    const QString name = QStringLiteral("about");
    if (QDialog* open = findDialog(parent, name)) return present(open);
    QString displayName = QString::fromStdString(identity.displayName);
    QDialog* dialog = makeDialog(parent, name, QStringLiteral("About ") + displayName);
    auto* layout = new QVBoxLayout(dialog);
    QString homepage = QString::fromStdString(identity.homepage).toHtmlEscaped();
    auto* heading = new QLabel(
        QStringLiteral(
            "<h3>%1 %2</h3><p>Released under the %3 licence.</p><p><a href=\"%4\">%4</a></p>")
            .arg(displayName.toHtmlEscaped(),
                 QString::fromStdString(identity.version).toHtmlEscaped(),
                 QString::fromStdString(identity.license).toHtmlEscaped(), homepage),
        dialog);
    heading->setOpenExternalLinks(true);
    heading->setTextInteractionFlags(Qt::TextBrowserInteraction);
    layout->addWidget(heading);
    auto* text = new QPlainTextEdit(QString::fromStdString(diagnostics), dialog);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(text);
    addCloseButton(dialog, layout);
    sizeUnder(dialog, parent, QSize(560, 420));
    present(dialog);
}

// Takes the first visible top-level window with exactly this title. Its text comes grouped by
// widget kind (labels, rich text, plain text), not by position on screen. Without a match the
// result is empty.
std::string Application::textOfWindow(const std::string& title) const {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowTitle().toStdString() != title) continue;
        QStringList lines;
        for (QLabel* label : w->findChildren<QLabel*>()) {
            QTextDocument document;
            // Label text may be markup; passing it through a document leaves what is displayed, so
            // "<h3>Name 1.0</h3>" gives "Name 1.0".
            document.setHtml(label->text());
            lines << document.toPlainText();
        }
        for (QTextEdit* edit : w->findChildren<QTextEdit*>())
            lines << edit->toPlainText();
        // QPlainTextEdit does not derive from QTextEdit, so it needs its own search; the controls
        // table's QTextBrowser does, and is found by the loop before.
        for (QPlainTextEdit* edit : w->findChildren<QPlainTextEdit*>())
            lines << edit->toPlainText();
        return lines.join('\n').toStdString();
    }
    return {};
}

}  // namespace platform
