#include "UI/Conversation/TqConversationTexts.h"

#include <QtCore/QDateTime>

#include "Controls/TqKit.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Rules/TqUIRules.h"

namespace {

QDateTime inZone(std::int64_t millis, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(millis, zone);
}

}  // namespace

std::int64_t tq::localDay(std::int64_t millis, const QTimeZone& zone) {
    return inZone(millis, zone).date().toJulianDay();
}

QString tq::conversationTimeText(std::uint64_t updateTime, std::int64_t now,
                                 const QTimeZone& zone) {
    if (updateTime == 0) {
        return {};
    }
    // Whole seconds, as the stored times were always shown.
    const auto seconds = static_cast<std::int64_t>(updateTime / 1000);
    const QDateTime message = inZone(seconds * 1000, zone);
    const QDateTime today = inZone(now, zone);
    const std::int64_t days = message.date().daysTo(today.date());
    if (days >= 2 && days <= 7) {
        static const char* const kWeekdays[] = {"星期一", "星期二", "星期三", "星期四",
                                                "星期五", "星期六", "星期日"};
        return tq::uiText(kWeekdays[message.date().dayOfWeek() - 1]);
    }
    if (days == 1) {
        return tq::uiText("昨天");
    }
    if (days == 0) {
        return message.toString(QStringLiteral("HH:mm"));
    }
    if (message.date().year() == today.date().year()) {
        return message.toString(QStringLiteral("MM/dd"));
    }
    if (seconds == 0) {
        return {};
    }
    return message.toString(QStringLiteral("yy/MM/dd"));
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
    if (prefix && !prefix->empty() && !summary.empty()) {
        summary = *prefix + summary;
    }
    const TqModelGroup* group = conversation.group.get();
    if (group && group->isForbidSMS != 0 && conversation.unReadCount != 0) {
        runs.push_back({tq::uiText("[%d条]").replace(QStringLiteral("%d"),
                                                     QString::number(conversation.unReadCount)),
                        kSummaryGrey});
    }
    if (group && group->atReplyMeArray && !group->atReplyMeArray->empty()) {
        const auto kind = group->atReplyMeArray->back();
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
