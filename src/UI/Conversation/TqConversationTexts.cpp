/*
 * Works out what a conversation row says: its time text, its coloured summary runs and whether it
 * belongs to another organisation. The functions keep no state and get the clock, zone and domain
 * as arguments, so equal inputs give equal texts as long as the string table stays the same. The
 * time overload that takes milliseconds reduces "now" to a calendar day and calls the one that
 * takes a day, which lets a caller with many rows work out today once.
 */
#include "UI/Conversation/TqConversationTexts.h"

#include <QtCore/QDateTime>

#include <cstdlib>
#include <initializer_list>

#include "Controls/TqKit.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Rules/TqUIRules.h"

namespace {

// Numbers written with two digits each, joined by '/' or ':' (a list
// formats a time for every row it shows).
QString twoDigits(std::initializer_list<int> numbers, char16_t separator) {
    QString text;
    text.reserve(static_cast<qsizetype>(numbers.size()) * 3);
    for (const int number : numbers) {
        if (!text.isEmpty()) {
            text.append(QChar(separator));
        }
        // The tens digit is taken modulo 10, so just the last two digits are written: 7 gives "07"
        // and 123 would give "23". Numbers are expected not to be negative.
        text.append(QChar(u'0' + number / 10 % 10));
        text.append(QChar(u'0' + number % 10));
    }
    return text;
}

QDateTime inZone(std::int64_t millis, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(millis, zone);
}

}  // namespace

QString tq::conversationTimeText(std::uint64_t updateTime, std::int64_t now,
                                 const QTimeZone& zone) {
    return updateTime == 0 ? QString()
                           : conversationTimeText(updateTime, inZone(now, zone).date(), zone);
}

QString tq::conversationTimeText(std::uint64_t updateTime, const QDate& today,
                                 const QTimeZone& zone) {
    if (updateTime == 0) {
        return {};
    }
    // Whole seconds, as the stored times were always shown.
    const auto seconds = static_cast<std::int64_t>(updateTime / 1000);
    const QDateTime message = inZone(seconds * 1000, zone);
    // Counts calendar days in the zone, not spans of 24 hours: a message from 23:59 is one day old
    // two minutes later. A message dated after today gives a negative count and falls through to
    // the date forms.
    const std::int64_t days = message.date().daysTo(today);
    if (days >= 2 && days <= 7) {
        static const char* const kWeekdays[] = {"星期一", "星期二", "星期三", "星期四",
                                                "星期五", "星期六", "星期日"};
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one. At exactly 7
        // days the name is the same as today's weekday.
        return tq::uiText(kWeekdays[message.date().dayOfWeek() - 1]);
    }
    if (days == 1) {
        return tq::uiText("昨天");
    }
    if (days == 0) {
        return twoDigits({message.time().hour(), message.time().minute()}, u':');
    }
    const QDate date = message.date();
    if (date.year() == today.year()) {
        return twoDigits({date.month(), date.day()}, u'/');
    }
    if (seconds == 0) {
        return {};
    }
    return twoDigits({std::abs(date.year()) % 100, date.month(), date.day()}, u'/');
}

bool tq::summaryNeedsSenderPrefix(const TqModelUserMessage& message) {
    return message.direction == 2 && message.messageType == 2 && !message.isSystemMessage();
}

std::vector<TqSummaryRun> tq::conversationSummary(const TqModelConversation& conversation,
                                                  const std::optional<std::string>& prefix) {
    std::vector<TqSummaryRun> runs;
    const auto& message = conversation.updateMsg();
    if (!message) {
        return runs;
    }
    std::string summary = TqUIRules::abstractMessage(*message);
    // An empty summary stays empty, so a row never shows a sender's name with nothing after it.
    if (prefix && !prefix->empty() && !summary.empty()) {
        summary = *prefix + summary;
    }
    const TqModelGroup* group = conversation.group.get();
    if (group && group->isForbidSMS != 0 && conversation.unReadCount != 0) {
        // The number is put in after the table lookup, so the translated text decides where it
        // stands: 5 unread gives "[5条]" from the untranslated key.
        runs.push_back({tq::uiText("[%d条]").replace(QStringLiteral("%d"),
                                                     QString::number(conversation.unReadCount)),
                        kSummaryGrey});
    }
    if (group && group->atReplyMeArray && !group->atReplyMeArray->empty()) {
        const auto kind = group->atReplyMeArray->back();
        // The stored kind is checked before it is narrowed; one outside the 32-bit range adds no
        // mark instead of wrapping round to another kind.
        if (kind >= INT32_MIN && kind <= INT32_MAX) {
            if (auto mark = TqUIRules::atReplayStringByType(static_cast<std::int32_t>(kind))) {
                runs.push_back({tq::uiText(mark->c_str()), kSummaryRed});
            }
        }
    }
    if (message->sendingState == -1) {
        runs.push_back({tq::uiText("[草稿]"), kSummaryRed});
    } else if (message->sendingState == -2 && message->contentType != 4) {
        runs.push_back({QStringLiteral(" ! "), kSummaryRed});
    }
    runs.push_back({QString::fromStdString(summary), kSummaryGrey});
    return runs;
}

bool tq::isOuterConversation(const TqModelConversation& conversation, const std::string& domain) {
    if (conversation.dialogType != TqModelConversation::kSinglePerson || !conversation.dialogId ||
        conversation.dialogId->empty()) {
        return false;
    }
    return CoreUtils::recordDomainFromDialogId(*conversation.dialogId) != domain;
}
