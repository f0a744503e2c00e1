#pragma once

namespace vyra {

// What a message asks or tells. The kind fixes the dialog's caption, picture
// and buttons: the three questions ask "是"/"否", the three notices only
// inform with "確  定". The numbers are the ones the practice knows from the
// older program and are kept for that reason only.
enum class MessageKind
{
    Question = 1,          // "詢問資訊", yes/no
    WarningQuestion = 2,   // "注意", yes/no
    ImportantQuestion = 3, // "重要資訊", yes/no
    Information = 4,       // "詢問資訊", notice
    Warning = 5,           // "注意", notice
    Error = 6,             // "重要資訊", notice
};

constexpr bool isQuestion(MessageKind kind)
{
    return kind == MessageKind::Question || kind == MessageKind::WarningQuestion ||
           kind == MessageKind::ImportantQuestion;
}

} // namespace vyra
