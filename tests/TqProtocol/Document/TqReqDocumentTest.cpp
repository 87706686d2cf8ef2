/*
 * Tests the document requests: querying a page, creating, deleting and saving a copy to one's own
 * documents. The table in operations() feeds the fixture's checks of packet, body, answer class
 * and missing route. The last test sends three requests, answers them by index through transport_
 * and reads the results from the TqAnswer objects.
 */
#include "TqProtocol/Document/TqReqDocument.h"

#include <gtest/gtest.h>

#include "support/TqServiceFixture.h"

namespace {

using json = nlohmann::ordered_json;

class TqReqDocumentTest : public TqServiceFixture<TqReqDocument> {
protected:
    static std::vector<Operation> operations() {
        return {
            {"first page",
             [](auto& s, auto& org, Done d) {
                 // Zero for both id and count is sent as it stands; neither value is left out of
                 // the body.
                 s.queryPreDocuments(org, 0, 0, forward<TqRespQueryPreDocuments>(d));
             },
             13102, R"("documentId":0,"count":0)", "TqRespQueryPreDocuments"},
            {"create",
             [](auto& s, auto& org, Done d) {
                 // The description goes out under the key "descr", and the folder id -1 is passed
                 // on unchanged, so a negative folder is not filtered on the client.
                 s.createDocument(org, "res-1", "计划.pdf", "application/pdf", "第二版", -1,
                                  forward<TqRespCreateDocument>(d));
             },
             13101,
             R"("resourceId":"res-1","documentName":"计划.pdf","mimeType":"application/pdf",)"
             R"("descr":"第二版","folderId":-1)",
             "TqRespCreateDocument"},
            {"delete",
             [](auto& s, auto& org, Done d) {
                 // 2^53 + 1 cannot be held by a double, so the id arrives intact only if it stays
                 // an integer all the way into the body.
                 s.deleteDocument(org, 9007199254740993, forward<TqRespDeleteDocument>(d));
             },
             13103, R"("documentId":9007199254740993)", "TqRespDeleteDocument"},
            {"save to mine",
             [](auto& s, auto& org, Done d) {
                 // The call takes the resource id before the name, while the expected body lists
                 // the name first. Both are strings, so swapping the arguments would compile and
                 // only this check would notice.
                 s.saveToMyDocuments(org, "res-2", "报表.xlsx",
                                     forward<TqRespSaveToMyDocuments>(d));
             },
             13104, R"("documentName":"报表.xlsx","resourceId":"res-2")",
             "TqRespSaveToMyDocuments"},
        };
    }
};

TEST_F(TqReqDocumentTest, EachOperationSendsItsOnePacketAndAnswersWithItsClass) {
    expectEachSendsItsPacket(operations());
}

TEST_F(TqReqDocumentTest, WithoutARouteEachOperationAnswersMinus13AtOnce) {
    expectEachAnswersMinus13WithoutARoute(operations());
}

TEST_F(TqReqDocumentTest, AnswersAreReadIntoTheirModels) {
    TqAnswer<TqRespQueryPreDocuments> page;
    TqAnswer<TqRespCreateDocument> created;
    TqAnswer<TqRespDeleteDocument> deleted;
    service_->queryPreDocuments(kAlpha, 0, 20, page.callback());
    service_->createDocument(kAlpha, "r", "n", "m", "", 0, created.callback());
    service_->deleteDocument(kAlpha, 4, deleted.callback());
    // The index given to answer() is the position of the request in the three calls above, so
    // reordering those calls means renumbering here.
    transport_->answer(0, json::parse(R"({"stateCode":0,"documents":[{"id":8,"documentName":"a"},)"
                                      R"({"id":7,"documentName":"b"}]})"));
    transport_->answer(1, json::parse(R"({"stateCode":0,"document":{"id":9,"resourceId":"r"}})"));
    // The failed deletion still names its document. This "documentId" belongs to the response
    // itself and is read under that key, unlike the id of a document model, which comes from "id".
    transport_->answer(2, json::parse(R"({"stateCode":3,"stateDesc":"不存在","documentId":4})"));
    ASSERT_EQ(page.get()->documents.size(), 2u);
    // The documents keep the order in which the server listed them.
    EXPECT_EQ(page.get()->documents[1].documentId, 7);
    EXPECT_EQ(page.get()->documents[1].documentName, "b");
    ASSERT_TRUE(created.get()->document);
    EXPECT_EQ(created.get()->document->documentId, 9);
    EXPECT_EQ(deleted.get()->stateCode, 3);
    EXPECT_EQ(deleted.get()->stateDesc, "不存在");
    EXPECT_EQ(deleted.get()->documentId, 4);
}

}  // namespace
