#pragma once

#include <QtCore/QString>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TqProtocol/Util/TqQueue.h"
#include "UI/ChatHistory/TqFavDocServices.h"

// Records what the documents model asks and holds every answer until the
// test gives it. The stage work runs on the real stage queue; it notes
// whether any of it ran on the thread that made the fake (the main thread).
class TqFakeFavDocServices final : public TqFavDocServices {
public:
    struct Upload {
        bool library = false;
        TqModelResourceInfo record;
        std::string url;
        TqRespCallback<TqRespCreateDocument> mine;
        TqDocumentBus::LibraryCallback work;
    };
    struct Delete {
        bool library = false;
        std::int64_t id = 0;
        std::string url;
        TqRespCallback<TqRespDeleteDocument> mine;
        TqDocumentBus::LibraryCallback work;
    };
    struct Sheet {
        QString message;
        QString info;
        Confirmed answer;
    };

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
    void onStage(TqTask task) override {
        ++stageTasks;
        TqQueue::dispatchOnStageQueue([this, task = std::move(task)]() mutable {
            if (std::this_thread::get_id() == mainThread) {
                stageOnMain = true;
            }
            task();
            ++stageDone;
        });
    }

    // The last list request answered with `documents` (or a failure).
    void answerList(std::vector<TqModelDocument> documents, std::int32_t code = 0,
                    std::optional<std::string> desc = std::nullopt) {
        auto resp = TqRespDataBase::createResp<TqRespQueryPreDocuments>(code, std::move(desc));
        resp->documents = std::move(documents);
        auto cb = listAnswers.back();
        cb(resp);
    }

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
