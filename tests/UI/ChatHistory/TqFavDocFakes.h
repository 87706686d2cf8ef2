/*
 * Lets a test play the server, the library, the file panel and the confirmation sheets for the
 * documents model, and also the searcher of the library. Calls are stored with their callbacks,
 * and the test later runs the one it wants; record lookups are the exception and are answered on
 * the spot. Stage work goes through onStage() to the real queue and is counted at both ends, so
 * that the destructor can wait for it. The service fake keeps its lists without a lock and expects
 * its callers on one thread, while the searcher guards its list with a mutex.
 */
#pragma once

#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Business/Searcher/FTSProtocol.h"
#include "Business/Searcher/TqSearchTask.h"
#include "TqProtocol/Util/TqQueue.h"
#include "UI/ChatHistory/TqFavDocServices.h"
#include "uisupport/TqUiTestLoop.h"

// Records what the documents model asks and holds every answer until the
// test gives it. The stage work runs on the real stage queue; it notes
// whether any of it ran on the thread that made the fake (the main thread).
class TqFakeFavDocServices final : public TqFavDocServices {
public:
    // Uploads to both places share one list. library tells which callback was filled: work when it
    // is true, mine when it is false. The other one stays empty and must not be called.
    struct Upload {
        bool library = false;
        TqModelResourceInfo record;
        std::string url;
        TqRespCallback<TqRespCreateDocument> mine;
        TqDocumentBus::LibraryCallback work;
    };
    // Follows the same scheme as Upload: library decides whether mine or work holds the callback
    // to run.
    struct Delete {
        bool library = false;
        std::int64_t id = 0;
        std::string url;
        TqRespCallback<TqRespDeleteDocument> mine;
        TqDocumentBus::LibraryCallback work;
    };
    // A library page asked: the authentication (its path) or an address.
    struct PageAsk {
        std::string url;
        TqQueryParams params;
        TqDocumentBus::LibraryCallback cb;
    };
    struct Sheet {
        QString message;
        QString info;
        Confirmed answer;
    };

    // lists and listAnswers grow together, so an index in one names the same request in the other.
    void queryPreDocuments(const Org&, std::int64_t documentId, std::int32_t count,
                           TqRespCallback<TqRespQueryPreDocuments> cb) override {
        lists.emplace_back(documentId, count);
        listAnswers.push_back(std::move(cb));
    }
    void deleteDocument(const Org&, std::int64_t documentId,
                        TqRespCallback<TqRespDeleteDocument> cb) override {
        deletes.push_back({false, documentId, {}, std::move(cb), {}});
    }
    void uploadLocalFileToMyDocument(const Org&, TqModelResourceInfo record,
                                     TqRespCallback<TqRespCreateDocument> cb) override {
        uploads.push_back({false, std::move(record), {}, std::move(cb), {}});
    }
    void uploadLocalFileToWorkDocument(const Org&, TqModelResourceInfo record,
                                       const std::string& requestUrl,
                                       TqDocumentBus::LibraryCallback cb) override {
        uploads.push_back({true, std::move(record), requestUrl, {}, std::move(cb)});
    }
    void removeFile(const Org&, std::int64_t fileId, const std::string& requestUrl,
                    TqDocumentBus::LibraryCallback cb) override {
        deletes.push_back({true, fileId, requestUrl, {}, std::move(cb)});
    }
    // The login is queued among the page requests under its own path, so it takes up an index
    // there and is answered with answerPage() or failPage() like a page.
    void loginLibbaseAuth(const Org&, TqDocumentBus::LibraryCallback cb) override {
        pages.push_back({TqDocumentBus::kLibraryAuthPath, {}, std::move(cb)});
    }
    void queryWorkDocFileList(const Org&, const std::string& requestUrl, TqQueryParams params,
                              TqDocumentBus::LibraryCallback cb) override {
        pages.push_back({requestUrl, std::move(params), std::move(cb)});
    }
    void openFiles(QWidget* window, std::function<void(std::vector<std::string>)> chosen) override {
        panels.emplace_back(window, std::move(chosen));
    }
    // The task is a real one; just the factories it works with come from the test, through
    // searchers.
    std::shared_ptr<TqSearchTask> newSearchTask() override {
        return TqSearchTask::create(searchers);
    }
    // Runs cb before returning, so a test has to fill records beforehand. An id that isn't there
    // gives an empty optional.
    void queryResourceInfo(const std::string& resId, const Org&, RecordCallback cb) override {
        const auto found = records.find(resId);
        cb(found == records.end() ? std::nullopt : std::optional(found->second));
    }
    void confirm(const QString& message, const QString& info, QWidget*, Confirmed answer) override {
        confirms.push_back({message, info, std::move(answer)});
    }
    void alertInfo(const QString& message, const QString& info) override {
        alerts.emplace_back(message, info);
    }
    void toast(const QString& text, QWidget*) override { toasts.push_back(text); }
    // Stage jobs reach this fake from their queue's thread: it outlives
    // those already handed over.
    ~TqFakeFavDocServices() override {
        // The wait is limited to 30 seconds, so a stuck stage job can't hang the test run for
        // good.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (stageDone.load() < stageTasks && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void onStage(TqTask task) override {
        // Counted before the job is handed over, so the destructor can't miss one that is still
        // queued. This is a plain int, unlike stageDone, so onStage() must stay on the thread that
        // also destroys the fake.
        ++stageTasks;
        TqQueue::dispatchOnStageQueue([this, task = std::move(task)]() mutable {
            if (std::this_thread::get_id() == mainThread) {
                stageOnMain = true;
            }
            task();
            // Must remain the last use of the fake in the job: once the counts match, the
            // destructor may return and the members are gone.
            ++stageDone;
        });
    }

    // The last list request answered with `documents` (or a failure).
    void answerList(std::vector<TqModelDocument> documents, std::int32_t code = 0,
                    std::optional<std::string> desc = std::nullopt) {
        auto resp = TqRespDataBase::createResp<TqRespQueryPreDocuments>(code, std::move(desc));
        resp->documents = std::move(documents);
        // A copy, because running the callback may ask for another list, which makes listAnswers
        // grow and can move its elements.
        auto cb = listAnswers.back();
        cb(resp);
    }

    // Answers the index-th page asked (the last by default) with `page`.
    void answerPage(TqModelFileStruct page, int index = -1) {
        TqLibraryReply reply;
        reply.page = std::make_shared<TqModelFileStruct>(std::move(page));
        pageAt(index).cb(std::move(reply));
    }
    void failPage(std::int32_t code, std::string desc, int index = -1) {
        TqLibraryReply reply;
        reply.code = code;
        reply.desc = std::move(desc);
        pageAt(index).cb(std::move(reply));
    }
    PageAsk& pageAt(int index) {
        // With no page asked yet, size() - 1 wraps round to a huge index, and at() throws instead
        // of reading past the end.
        return pages.at(index < 0 ? pages.size() - 1 : static_cast<std::size_t>(index));
    }

    // Answering leaves the entry in place, so the indexes given to answerPage() and failPage()
    // don't shift.
    std::vector<PageAsk> pages;
    std::vector<std::pair<QWidget*, std::function<void(std::vector<std::string>)>>> panels;
    TqSearcherFactories searchers;
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::pair<std::int64_t, std::int32_t>> lists;
    std::vector<TqRespCallback<TqRespQueryPreDocuments>> listAnswers;
    std::vector<Upload> uploads;
    std::vector<Delete> deletes;
    std::map<std::string, TqModelResourceInfo> records;
    std::vector<Sheet> confirms;
    std::vector<std::pair<QString, QString>> alerts;
    std::vector<QString> toasts;
    int stageTasks = 0;
    std::atomic<int> stageDone{0};
    std::atomic<bool> stageOnMain{false};
};

// A searcher of the library whose searches the test answers.
class TqFakeLibrarySearcher final : public FTSProtocol {
public:
    struct Search {
        std::string keyword;
        std::int64_t count = 0;
        std::optional<std::string> url;
        DataCallBack cb;
    };
    std::uint64_t searchType() const override { return kDocuments; }
    // The dialogId argument is what ends up in the url field. The two unnamed arguments are not
    // recorded, so a test can't check them.
    void search(std::string keyword, std::int64_t, std::int64_t count,
                std::optional<std::string> dialogId, std::string, DataCallBack cb) override {
        std::lock_guard lock(mutex_);
        searches_.push_back({std::move(keyword), count, std::move(dialogId), std::move(cb)});
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return searches_.size();
    }
    // Returns a copy, so the caller holds no reference into a vector that another thread may be
    // growing.
    Search at(std::size_t index) const {
        std::lock_guard lock(mutex_);
        return searches_.at(index);
    }
    // Turns each file into a hit and sets nextStart to their number: three files give 3, as for a
    // search begun at 0.
    void answer(std::size_t index, const std::vector<TqModelFile>& files, std::int32_t code = 0) {
        TqFTSAnswer answer;
        answer.type = kDocuments;
        answer.code = code;
        for (const auto& file : files) {
            TqFTSResultModel hit;
            hit.resultType = kDocuments;
            hit.originData = file;
            answer.hits.push_back(std::move(hit));
        }
        answer.nextStart = static_cast<std::int64_t>(files.size());
        // at() has released the mutex by the time the callback runs. The callback may therefore
        // start another search(), which would deadlock if the lock were still held.
        at(index).cb(std::move(answer));
        tqUiDrain();
    }
    // Indexes start from 0 again afterwards, so a test can look at the next searches without
    // counting earlier ones.
    void forget() {
        std::lock_guard lock(mutex_);
        searches_.clear();
    }

private:
    // Mutable because count() and at() are const and still have to lock.
    mutable std::mutex mutex_;
    std::vector<Search> searches_;
};
