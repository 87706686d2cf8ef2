// A page of 500 chat messages (Chinese and Latin of varied length, faces,
// links, line breaks) measured to their row heights through the bubble
// base from fresh rows, as a chat pane opening a page does: each text
// parsed and laid out into its row by the text bubble's size function.
// Beside it, in the same run, the floor: the same 500 texts laid out by a
// bare QTextLayout at the same width and font. Offscreen, with a main of
// its own.

#include <benchmark/benchmark.h>

#include <QtGui/QTextLayout>

#include <memory>
#include <string>
#include <vector>

#include "BenchBubbleTable.h"
#include "BenchQtMain.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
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

BENCHMARK(BM_TextRowHeightsThroughTheBubbleBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorBareTextLayout)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return tqbench::qtBenchMain(argc, argv); }
