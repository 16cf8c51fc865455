/*
 * Shows a modal QMessageBox for the TSkinMessage interface and reports which requested button was
 * pressed. The dialog kind picks the icon and the translated title. Each flag set in `buttons`
 * adds one push button, in the order of the `kinds` table, and each button is paired with its
 * TModalResult. Every button is added with ActionRole, so Qt keeps the order in which they were
 * added. The role the table gives a button decides only the default and Escape buttons, and is
 * also stored on the button.
 */
#include "widgets/QtSkinMessage.h"

#include <QMessageBox>
#include <QPushButton>

#include "resources/VornStrings.h"

TModalResult TQtSkinMessage::MessageDlg(const QString& text, TMsgDlgType type,
                                        TMsgDlgButtons buttons) {
    QMessageBox box(FParent);
    // A type outside these four cases leaves the box with no icon and Qt's default title.
    switch (type) {
    case TMsgDlgType::mtInformation:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(LoadStr(TStringId::MsgTitleInformation));
        break;
    case TMsgDlgType::mtError:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(LoadStr(TStringId::MsgTitleError));
        break;
    case TMsgDlgType::mtConfirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(LoadStr(TStringId::MsgTitleConfirm));
        break;
    case TMsgDlgType::mtWarning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(LoadStr(TStringId::MsgTitleWarning));
        break;
    }
    box.setText(text);

    struct TButtonKind {
        TMsgDlgBtn flag;
        TStringId caption;
        QMessageBox::ButtonRole role;
        TModalResult result;
    };
    // One role for all keeps the buttons in the order they are added; the
    // real roles only decide the default and the Escape button.
    static const TButtonKind kinds[] = {
        {mbYes, TStringId::MsgButtonYes, QMessageBox::YesRole, TModalResult::mrYes},
        {mbNo, TStringId::MsgButtonNo, QMessageBox::NoRole, TModalResult::mrNo},
        {mbResume, TStringId::MsgButtonResume, QMessageBox::YesRole, TModalResult::mrResume},
        {mbStartOver, TStringId::MsgButtonStartOver, QMessageBox::NoRole,
         TModalResult::mrStartOver},
        {mbOK, TStringId::MsgButtonOK, QMessageBox::AcceptRole, TModalResult::mrOk},
        {mbCancel, TStringId::MsgButtonCancel, QMessageBox::RejectRole, TModalResult::mrCancel},
        {mbNoToAll, TStringId::MsgButtonNoToAll, QMessageBox::NoRole, TModalResult::mrNoToAll},
        {mbYesToAll, TStringId::MsgButtonYesToAll, QMessageBox::YesRole,
         TModalResult::mrYesToAll},
    };
    // Each added button with the result it stands for, searched after exec() returns.
    QList<QPair<QAbstractButton*, TModalResult>> added;
    for (const TButtonKind& kind : kinds) {
        if (!(buttons & kind.flag))
            continue;
        QPushButton* button = box.addButton(LoadStr(kind.caption), QMessageBox::ActionRole);
        // The table's role is kept on the button as an int property; the button itself still has
        // ActionRole.
        button->setProperty("vornRole", static_cast<int>(kind.role));
        added.append({button, kind.result});
        // The first button added, in table order, becomes the default. For example, with mbOK |
        // mbCancel that is OK.
        if (added.size() == 1)
            box.setDefaultButton(button);
        // Escape triggers Cancel when it is shown, or OK when Cancel is not requested.
        if (kind.role == QMessageBox::RejectRole || (kind.flag == mbOK && !(buttons & mbCancel)))
            box.setEscapeButton(button);
    }
    box.exec();
    // clickedButton() is compared against each added button, and the first match gives the result.
    for (const auto& [button, result] : added)
        if (box.clickedButton() == button)
            return result;
    // Reached when the clicked button is none of those added, for example when it is null.
    return TModalResult::mrNone;
}
