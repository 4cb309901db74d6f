/*
 * Builds the crash report question as a Qt dialog, with texts from a table chosen by the thread's
 * UI language and controls placed by hand in dialog units. The constructor creates the controls,
 * lays them out, then fills them from the members. Both buttons, and reject, lead to a handler
 * that copies the controls into the members, calls the result callback and closes with done.
 * Copying comes first, so the getters already give the final values inside the callback; until a
 * handler has run they return empty strings, whatever is typed.
 */
#include "diagnostics/ui/CrashReportDialog.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "settings/RegionalSettings.h"

namespace {

// The dialog's texts in one resource language.
struct DialogTexts {
    // The rows below fill these fields by position, so a new order here has to be made in kEnglish
    // and in every translation too.
    uint16_t language;
    const char* caption;
    const char* question;
    const char* name;
    const char* email;
    const char* comments;
    const char* steps;
    const char* dontAskAgain;
    const char* sendReport;
    const char* dontSend;
};

const DialogTexts kEnglish = {1033,
                              "Problem Report",
                              "Movaro Lumbra unexpectedly quit. Would you like to send a report so we can fix the "
                              "problem?",
                              "Name  (optional)",
                              "Email  (optional)",
                              "Comments  (optional)",
                              "Please describe any steps needed to trigger the problem",
                              "Don't ask again",
                              "Send Report",
                              "Don't send"};

// A row has to fill all ten fields: a missing last one would be a null pointer and show up as an
// empty text.
const DialogTexts kTranslations[] = {
    {1028, "問題報告", "Movaro Lumbra 意外結束。是否要傳送報告，協助我們解決問題？", "名稱  (選填)",
     "電子郵件  (選填)", "意見  (選填)", "請描述觸發此問題的步驟", "不要再詢問", "傳送報告", "不要傳送"},
    {1031, "Problembericht",
     "Movaro Lumbra wurde unerwartet beendet. Möchten Sie einen Bericht senden, damit wir das Problem beheben "
     "können?",
     "Name  (optional)", "E-Mail  (optional)", "Kommentare  (optional)",
     "Bitte beschreiben Sie die Schritte, die zu dem Problem führen", "Nicht mehr fragen", "Bericht senden",
     "Nicht senden"},
    {1036, "Rapport de problème",
     "Movaro Lumbra s'est arrêté de manière inattendue. Voulez-vous envoyer un rapport pour nous aider à résoudre "
     "le problème ?",
     "Nom  (facultatif)", "E-mail  (facultatif)", "Commentaires  (facultatif)",
     "Décrivez les étapes qui provoquent le problème", "Ne plus demander", "Envoyer le rapport", "Ne pas envoyer"},
    {1040, "Segnalazione problema",
     "Movaro Lumbra è stato chiuso in modo imprevisto. Vuoi inviare una segnalazione per aiutarci a risolvere il "
     "problema?",
     "Nome  (facoltativo)", "E-mail  (facoltativo)", "Commenti  (facoltativo)",
     "Descrivi i passaggi che causano il problema", "Non chiedere più", "Invia segnalazione", "Non inviare"},
    {1041, "問題レポート", "Movaro Lumbra が予期せず終了しました。問題の解決のためにレポートを送信しますか?",
     "名前  (任意)", "メール  (任意)", "コメント  (任意)", "問題が発生するまでの手順を入力してください",
     "今後は確認しない", "レポートを送信", "送信しない"},
    {1042, "문제 보고서", "Movaro Lumbra가 예기치 않게 종료되었습니다. 문제를 해결할 수 있도록 보고서를 보내시겠습니까?",
     "이름  (선택 사항)", "이메일  (선택 사항)", "의견  (선택 사항)", "문제가 발생하는 단계를 설명해 주세요",
     "다시 묻지 않음", "보고서 보내기", "보내지 않음"},
    {2052, "问题报告", "Movaro Lumbra 意外退出。是否发送报告以帮助我们解决此问题？", "姓名  (可选)",
     "电子邮件  (可选)", "备注  (可选)", "请描述触发此问题所需的步骤", "不再询问", "发送报告", "不发送"},
    {3082, "Informe de problemas",
     "Movaro Lumbra se cerró inesperadamente. ¿Quieres enviar un informe para que podamos solucionar el problema?",
     "Nombre  (opcional)", "Correo electrónico  (opcional)", "Comentarios  (opcional)",
     "Describe los pasos necesarios para que se produzca el problema", "No volver a preguntar", "Enviar informe",
     "No enviar"},
};

// English also stands for the English resource languages (1033, 2057, 3081,
// 5129) and for any language without a template.
const DialogTexts& textsFor(uint16_t language) {
    // The match is on the full number: 1036 finds its row, while 2060 finds none and falls through
    // to kEnglish.
    for (const DialogTexts& texts : kTranslations) {
        if (texts.language == language)
            return texts;
    }
    return kEnglish;
}

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

CrashReportDialog::CrashReportDialog(QWidget* parent) : QDialog(parent) {
    const DialogTexts& texts = textsFor(RegionalSettings::threadUILanguage());
    setWindowTitle(text(texts.caption));
    setObjectName(QString::number(TemplateId));

    // The group box first, so that the controls drawn over it stay on top.
    auto* commentsGroup = new QGroupBox(text(texts.comments), this);
    commentsGroup->setObjectName("commentsGroup");
    auto* question = new QLabel(text(texts.question), this);
    question->setObjectName("question");
    question->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    question->setWordWrap(true);
    auto* nameLabel = new QLabel(text(texts.name), this);
    nameLabel->setObjectName("nameLabel");
    // The controls belong to the dialog as their parent, which deletes them, so the members are
    // plain pointers and the destructor has nothing to free.
    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName("1005");
    auto* emailLabel = new QLabel(text(texts.email), this);
    emailLabel->setObjectName("emailLabel");
    emailEdit_ = new QLineEdit(this);
    emailEdit_->setObjectName("1043");
    auto* stepsLabel = new QLabel(text(texts.steps), this);
    stepsLabel->setObjectName("stepsLabel");
    commentsEdit_ = new QPlainTextEdit(this);
    commentsEdit_->setObjectName("1042");
    commentsEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves the focus on to the next control instead of typing a tab character into the
    // comments.
    commentsEdit_->setTabChangesFocus(true);
    dontAskAgainBox_ = new QCheckBox(text(texts.dontAskAgain), this);
    dontAskAgainBox_->setObjectName("1044");
    sendButton_ = new QPushButton(text(texts.sendReport), this);
    sendButton_->setObjectName("1");
    sendButton_->setDefault(true);
    dontSendButton_ = new QPushButton(text(texts.dontSend), this);
    dontSendButton_->setObjectName("2");

    connect(sendButton_, &QPushButton::clicked, this, [this] { OnSendReport(); });
    connect(dontSendButton_, &QPushButton::clicked, this, [this] { OnDontSend(); });
    // Needs the object names and button texts set above: it finds the labels by name and widens
    // the buttons by their text.
    layOut();
    DoDataExchange(false);
}

CrashReportDialog::~CrashReportDialog() = default;

// Places the controls where the dialog template has them, in dialog units of
// the dialog's font; a button whose text needs more room grows to the left.
void CrashReportDialog::layOut() {
    const QFontMetrics metrics(font());
    // The mean width of the 52 letters, rounded to the nearest pixel: a total of 390 gives 390 /
    // 26 = 15, then (15 + 1) / 2 = 8 for a mean of 7.5.
    const int baseX = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    const int baseY = metrics.height();
    // Multiplying before dividing keeps the fraction until the end: with baseX 7, x = 18 gives 126
    // / 4 = 31, where 18 * (7 / 4) would give 18.
    auto place = [&](QWidget* widget, int x, int y, int width, int height) {
        widget->setGeometry(x * baseX / 4, y * baseY / 8, width * baseX / 4, height * baseY / 8);
    };
    place(findChild<QWidget*>("question"), 18, 15, 257, 21);
    place(findChild<QWidget*>("nameLabel"), 15, 48, 128, 8);
    place(nameEdit_, 14, 59, 130, 14);
    place(findChild<QWidget*>("emailLabel"), 158, 48, 129, 8);
    place(emailEdit_, 158, 59, 130, 14);
    place(findChild<QWidget*>("commentsGroup"), 7, 89, 288, 114);
    place(findChild<QWidget*>("stepsLabel"), 14, 102, 224, 8);
    place(commentsEdit_, 14, 115, 274, 79);
    place(dontAskAgainBox_, 14, 220, 83, 9);
    place(sendButton_, 183, 218, 50, 14);
    place(dontSendButton_, 245, 218, 50, 14);
    for (QPushButton* button : {sendButton_, dontSendButton_}) {
        const int needed = metrics.horizontalAdvance(button->text()) + 4 * baseX;
        // QRect::right() is left + width - 1, hence the + 1 that keeps the right edge in place: a
        // button at 320 that is 87 wide and needs 120 moves to 406 + 1 - 120 = 287 and still ends
        // at 407.
        if (needed > button->width())
            button->setGeometry(button->geometry().right() + 1 - needed, button->y(), needed, button->height());
    }
    const int checkWidth = dontAskAgainBox_->sizeHint().width();
    if (checkWidth > dontAskAgainBox_->width())
        dontAskAgainBox_->resize(checkWidth, dontAskAgainBox_->height());
    setFixedSize(302 * baseX / 4, 239 * baseY / 8);
}

void CrashReportDialog::SetResultCallback(ResultCallback callback) {
    std::lock_guard<std::mutex> guard(callbackLock_);
    resultCallback_ = std::move(callback);
}

std::wstring CrashReportDialog::GetUserName() const {
    return userName_;
}

std::wstring CrashReportDialog::GetUserEmail() const {
    return userEmail_;
}

std::wstring CrashReportDialog::GetComments() const {
    return comments_;
}

void CrashReportDialog::DoDataExchange(bool save) {
    if (save) {
        userName_ = nameEdit_->text().toStdWString();
        userEmail_ = emailEdit_->text().toStdWString();
        comments_ = commentsEdit_->toPlainText().toStdWString();
        dontAskAgain_ = dontAskAgainBox_->isChecked() ? 1 : 0;
    } else {
        nameEdit_->setText(QString::fromStdWString(userName_));
        emailEdit_->setText(QString::fromStdWString(userEmail_));
        commentsEdit_->setPlainText(QString::fromStdWString(comments_));
        dontAskAgainBox_->setChecked(dontAskAgain_ != 0);
    }
}

void CrashReportDialog::OnSendReport() {
    DoDataExchange(true);
    FireResult(ResultSend, dontAskAgain_);
    // ResultSend equals QDialog::Accepted, so accepted() is emitted as well; ResultDontSend is
    // neither Accepted nor Rejected, so that path emits just finished().
    done(ResultSend);
}

void CrashReportDialog::OnDontSend() {
    // Still needed for the check box. The texts it brings along are emptied before the callback
    // runs, so the getters give nothing typed after a refusal.
    DoDataExchange(true);
    userName_.clear();
    userEmail_.clear();
    comments_.clear();
    FireResult(ResultDontSend, dontAskAgain_);
    done(ResultDontSend);
}

// Replaces the base version, which would close with Rejected (0) and skip the callback.
void CrashReportDialog::reject() {
    OnDontSend();
}

void CrashReportDialog::FireResult(int result, int remember) {
    // Held during the call, so SetResultCallback on another thread waits until a running callback
    // returns. The mutex is not recursive: the callback must not call SetResultCallback on this
    // dialog itself.
    std::lock_guard<std::mutex> guard(callbackLock_);
    if (resultCallback_)
        resultCallback_(result, remember);
}
