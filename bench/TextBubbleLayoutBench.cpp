// A page of 500 chat messages (Chinese and Latin of varied length, faces,
// links, line breaks) measured to their row heights through the bubble
// base from fresh rows, as a chat pane opening a page does: each text
// parsed and laid out into its row by the text bubble's size function.
// Beside it, in the same run, the floor: the same 500 texts laid out by a
// bare QTextLayout at the same width and font. Offscreen, with a main of
// its own.
//
// Then one hostile message against one ordinary message of the same length
// (the text cap's 20,000 units), parsed and laid out by a fresh
// TqHyperString as a row's first measure does: "www. " repeated up to the
// cap with one real link at its end, where every "www." asks whether a link
// follows, beside plain words. The hostile case should stay within a small
// factor of the plain one; its parse costs about one search of the text
// for a link, the floor beside it.

#include <benchmark/benchmark.h>

#include <QtGui/QTextLayout>

#include <memory>
#include <string>
#include <vector>

#include "BenchBubbleTable.h"
#include "BenchQtMain.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/Chat/RichText/TqHyperString.h"
#include "UI/Chat/RichText/TqHyperTextMeasurer.h"

namespace {

constexpr int kMessages = 500;
constexpr double kTableWidth = 600;

// 500 texts built from pieces real chats are made of.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> made = [] {
        const char* const pieces[] = {
            "好的",
            "收到[强]",
            "明天上午十点在三楼会议室开会，请大家准时参加，带上各自的周报。",
            "The build is green again, please pull the latest main before you push.",
            "文档在 https://docs.tuqora.test/guide/chapter-1 请看一下第三节",
            "[微笑][微笑] 辛苦了",
            "第一行\n第二行\n第三行",
            "ok",
            "这个问题我看了一下，应该是缓存没有及时刷新导致的，我下午改一下再发版本。",
            "Meeting notes: 1) release on Friday 2) check www.example.com/status 3) update the "
            "changelog",
            "哈哈哈[偷笑]",
            "请把合同发我邮箱，谢谢！",
            "Can we move the call to 3pm? 我这边两点还有个会",
            "[OK]",
            "报销单已经提交了，麻烦审批一下：https://oa.tuqora.test/flow/12345?step=2",
        };
        std::vector<std::string> list;
        list.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            std::string text = pieces[i % std::size(pieces)];
            // Every seventh message is longer: two pieces joined by a line break.
            if (i % 7 == 3) {
                text += "\n";
                text += pieces[(i * 5 + 2) % std::size(pieces)];
            }
            list.push_back(std::move(text));
        }
        return list;
    }();
    return made;
}

void BM_TextRowHeightsThroughTheBubbleBase(benchmark::State& state) {
    tqbench::ChatBubbleTable pane;
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < kMessages; ++i) {
            auto message = std::make_shared<TqModelUserMessage>();
            message->contentType = TqModelUserMessage::kContentText;
            message->direction = i % 3 == 0 ? 1 : 2;
            message->messageType = 2;
            message->sender = "u" + std::to_string(i % 7);
            message->message = texts()[static_cast<std::size_t>(i)];
            TqUserMsgUIModel row;
            row.userMsg = std::move(message);
            row.showTime = i % 11 == 0;
            total += TqBubbleView::calcHeightWithTableView(kTableWidth, row, nullptr, &pane);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_FloorBareTextLayout(benchmark::State& state) {
    const QFont font = tq::messageFont();
    const qreal width = TqBubbleView::maxContentWidth(kTableWidth, kMessageSourceChat);
    std::vector<QString> strings;
    for (const auto& text : texts()) {
        strings.push_back(QString::fromStdString(text));
    }
    for (auto _ : state) {
        qreal total = 0;
        for (const QString& text : strings) {
            QTextLayout layout(text, font);
            layout.beginLayout();
            qreal height = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                line.setPosition(QPointF(0, height));
                height += line.height();
            }
            layout.endLayout();
            total += height;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

// A text of exactly the cap's length: `unit` repeated, then `tail`.
QString capLengthText(const QString& unit, const QString& tail) {
    const qsizetype cap = TqHyperString::kTextCap;
    QString text;
    text.reserve(cap);
    while (text.size() + unit.size() + tail.size() <= cap) {
        text += unit;
    }
    text += tail;
    while (text.size() < cap) {
        text.insert(0, QLatin1Char(' '));
    }
    return text;
}

const QString& hostileWwwText() {
    static const QString text =
        capLengthText(QStringLiteral("www. "), QStringLiteral("https://docs.tuqora.test/x"));
    return text;
}

const QString& plainTextOfTheCap() {
    static const QString text =
        capLengthText(QStringLiteral("word "), QStringLiteral("plain words end here"));
    return text;
}

// range(0): 0 parses only, 1 parses and lays out at the chat's width.
void layOutOnce(benchmark::State& state, const QString& text) {
    const qreal width = TqBubbleView::maxContentWidth(kTableWidth, kMessageSourceChat);
    const bool layOut = state.range(0) != 0;
    for (auto _ : state) {
        TqHyperString hyper;
        if (layOut) {
            benchmark::DoNotOptimize(hyper.fixSizeWithWidth(width, text, kMessageSourceChat));
        } else {
            benchmark::DoNotOptimize(hyper.splitHypertext(text, kMessageSourceChat));
        }
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_HostileWwwTextToTheCap(benchmark::State& state) { layOutOnce(state, hostileWwwText()); }

void BM_PlainTextOfTheSameLength(benchmark::State& state) {
    layOutOnce(state, plainTextOfTheCap());
}

// The floor of the hostile parse: one search of the whole text for a link,
// as the detector makes it (the regular expression library alone, its input
// converted once).
void BM_FloorOneLinkSearchOfTheHostileText(benchmark::State& state) {
    const std::string text = hostileWwwText().toStdString();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CoreUtils::detectTextURL(text));
    }
    state.SetBytesProcessed(state.iterations() * hostileWwwText().size() * 2);
}

BENCHMARK(BM_TextRowHeightsThroughTheBubbleBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorBareTextLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileWwwTextToTheCap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextOfTheSameLength)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorOneLinkSearchOfTheHostileText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return tqbench::qtBenchMain(argc, argv); }
