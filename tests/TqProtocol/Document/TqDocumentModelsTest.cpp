/*
 * Checks the document, folder and file page models, above all how their ids move between JSON and
 * members. A page with nested buttons, sections and cells is parsed, inspected and written again
 * to show that the id rule holds at each level. The remaining tests cover the folder number taken
 * from a page's id and the row model, which reads its wrapped object according to its type.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TqProtocol/Document/TqDocumentUiModel.h"
#include "TqProtocol/Document/TqModelDocument.h"
#include "TqProtocol/Document/TqModelFileStruct.h"
#include "TqProtocol/Util/ObjectFastJson.h"

namespace {

using json = nlohmann::ordered_json;

TEST(TqDocumentModelsTest, IdsAreReadFromIdOnlyAndWrittenUnderBothKeys) {
    const auto document = tq::fromJson<TqModelDocument>(
        json::parse(R"({"documentId":3,"id":7,"documentName":"项目计划书.pdf",)"
                    R"("resourceId":"res-1","createTime":1700000000000})"));
    EXPECT_EQ(document.documentId, 7) << "\"id\" wins";
    // "documentId" alone is not accepted on reading, even though toJson writes it, so input
    // without "id" ends with id 0.
    EXPECT_EQ(tq::fromJson<TqModelDocument>(json::parse(R"({"documentId":3})")).documentId, 0);

    TqModelDocument seven;
    seven.documentId = 7;
    const json out = tq::toJson(seven);
    EXPECT_EQ(out["documentId"], 7);
    EXPECT_EQ(out["id"], 7);

    // Every class with an id, nested ones included: a page read from the
    // server's form keeps each id, and writes it back under both keys.
    const auto page = tq::fromJson<TqModelFileStruct>(json::parse(R"({
        "id": "lib:12:345", "folderId": "ignored", "title": "工作文档",
        "navigationRight": {"id": "nav", "subButtons": [{"id": "new", "title": "新建",
            "actions": [{"action": "create", "actionType": "add"}]}]},
        "content": [{"id": "s1", "page": 2, "headerView": {"id": "h1", "title": "最近"},
            "cells": [{"id": 41, "title": "季度报表.xlsx", "value": "res-41"}, {"title": "x"}],
            "actions": [{"action": "more"}]}]})"));
    EXPECT_EQ(page.folderId, "lib:12:345");
    ASSERT_TRUE(page.navigationRight);
    EXPECT_EQ(page.navigationRight->navigationId, "nav");
    ASSERT_EQ(page.navigationRight->subButtons.size(), 1u);
    EXPECT_EQ(page.navigationRight->subButtons[0].buttonId, "new");
    EXPECT_EQ(page.navigationRight->subButtons[0].actions.at(0).actionType, "add");
    ASSERT_EQ(page.content.size(), 1u);
    const auto& section = page.content[0];
    EXPECT_EQ(section.contentId, "s1");
    EXPECT_EQ(section.page, 2);
    ASSERT_TRUE(section.headerView);
    EXPECT_EQ(section.headerView->headerId, "h1");
    ASSERT_EQ(section.cells.size(), 2u);
    EXPECT_EQ(section.cells[0].fileId, 41);
    // A cell without "id" is kept and gets file id 0.
    EXPECT_EQ(section.cells[1].fileId, 0);
    EXPECT_EQ(section.actions.at(0).action, "more");

    const json written = tq::toJson(page);
    EXPECT_EQ(written["id"], "lib:12:345");
    EXPECT_EQ(written["folderId"], "lib:12:345");
    EXPECT_EQ(written["content"][0]["id"], "s1");
    EXPECT_EQ(written["content"][0]["contentId"], "s1");
    EXPECT_EQ(written["content"][0]["cells"][0]["id"], 41);
    EXPECT_EQ(written["content"][0]["cells"][0]["fileId"], 41);
    EXPECT_EQ(written["content"][0]["headerView"]["id"], "h1");
    EXPECT_EQ(written["navigationRight"]["subButtons"][0]["id"], "new");
    // Reading the output again works because it carries "id" beside the class's own key. If toJson
    // wrote only the own key, the ids would be lost on the second read.
    EXPECT_EQ(tq::toJson(tq::fromJson<TqModelFileStruct>(written)), written);

    const auto folder = tq::fromJson<TqModelFolder>(json::parse(R"({"id":5,"parentId":1})"));
    EXPECT_EQ(folder.folderId, 5);
    EXPECT_EQ(tq::toJson(folder)["id"], 5);
}

TEST(TqDocumentModelsTest, ThePagesFolderIsTheNumberAfterItsLastColon) {
    // The number counts only if it follows a colon and is numeric: "lib:12:345" gives 345,
    // skipping the 12, while a bare "345" gives 0. Nothing after the colon, text such as "x9" and
    // a missing id all give 0 as well, whereas ":17" shows that the part before the colon may be
    // empty.
    const std::pair<std::optional<std::string>, std::int64_t> cases[] = {
        {"lib:12:345", 345}, {"345", 0}, {"lib:", 0}, {"a:b:x9", 0}, {std::nullopt, 0}, {":17", 17},
    };
    for (const auto& [id, folder] : cases) {
        TqModelFileStruct page;
        page.folderId = id;
        EXPECT_EQ(page.currentFolderId(), folder) << id.value_or("nil");
    }
}

TEST(TqDocumentModelsTest, ARowAnswersForTheKindItWraps) {
    TqModelDocument document;
    document.createTime = 1700000000000;
    document.resourceId = "res-doc";
    TqModelFile file;
    file.value = "res-file";

    // The type is left at its default here, and the row then answers as a document.
    TqDocumentUiModel row;
    row.document = document;
    EXPECT_EQ(row.createTime(), 1700000000000);
    EXPECT_EQ(row.resourceId(), "res-doc");

    // Type and wrapped object have to be changed together, because the accessors rely on both. A
    // file has no creation time to offer, so 0 comes back, and its resource id is taken from
    // "value".
    row.type = TqDocumentUiModel::kTypeFile;
    row.document = file;
    EXPECT_EQ(row.createTime(), 0);
    EXPECT_EQ(row.resourceId(), "res-file");

    // A type that does not match what is wrapped answers nothing.
    row.type = TqDocumentUiModel::kTypeDocument;
    EXPECT_EQ(row.resourceId(), "");
    // A number that stands for neither kind gives the same empty results, even with a document
    // inside.
    row.type = 5;
    row.document = document;
    EXPECT_EQ(row.resourceId(), "");
    EXPECT_EQ(row.createTime(), 0);

    const TqFilePathUiModel step(12, "研发部", "folder");
    EXPECT_EQ(step.folderId, 12);
    EXPECT_EQ(step.name, "研发部");
    EXPECT_EQ(step.cellType, "folder");
    EXPECT_TRUE(step.actions.empty());
}

}  // namespace
