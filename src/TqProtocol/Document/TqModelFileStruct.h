#pragma once

// The work documents: the organisation's shared files, which its
// knowledge-base server describes page by page. A page (TqModelFileStruct)
// holds sections (TqModelFileContent) whose rows are files and folders
// (TqModelFile), with header views, navigation buttons and the server
// actions they trigger. Every class with an id reads it from "id" only and
// writes it both under its own name and as "id". Values.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Util/TqJsonModel.h"

// One row of a work-document page: a file or a folder.
class TqModelFile {
public:
    TQ_JSON_MODEL(TqModelFile);

    // Rows the documents list adds for files it uploaded.
    static constexpr const char* kCellTypeFile = "file";

    std::int64_t fileId = 0;
    std::optional<std::string> icon;
    std::optional<std::string> title;
    std::optional<std::string> subTitle;
    std::optional<std::string> cellType;
    // The disclosure indicator.
    std::optional<std::string> arrow;
    std::optional<std::string> fileSize;
    std::optional<std::string> fileType;
    // For a file row, the file's resource id.
    std::optional<std::string> value;
    std::optional<std::string> creator;
    std::int32_t status = 0;

    nlohmann::ordered_json packJsonData() const;
    void parseJsonData(const nlohmann::ordered_json& json);
};

// A server action an element triggers, and its kind ("delete" …).
class TqModelFileAction {
public:
    TQ_JSON_MODEL(TqModelFileAction);

    std::optional<std::string> action;
    std::optional<std::string> actionType;
};

// The header of a section.
class TqModelFileHeaderView {
public:
    TQ_JSON_MODEL(TqModelFileHeaderView);

    std::optional<std::string> headerId;
    std::optional<std::string> classType;
    std::optional<std::string> title;
    std::vector<TqModelFileAction> actions;

    nlohmann::ordered_json packJsonData() const;
    void parseJsonData(const nlohmann::ordered_json& json);
};

// One section of a page.
class TqModelFileContent {
public:
    TQ_JSON_MODEL(TqModelFileContent);

    std::optional<std::string> contentId;
    std::optional<std::string> style;
    // The section list's pull-down and pull-up flags.
    std::int32_t pullDown = 0;
    std::int32_t pullUp = 0;
    std::optional<std::string> mode;
    std::optional<std::string> classType;
    std::optional<TqModelFileHeaderView> headerView;
    std::vector<TqModelFile> cells;
    std::vector<TqModelFileAction> actions;
    // The page number of these rows.
    std::int32_t page = 0;
    std::int32_t currentAction = 0;

    nlohmann::ordered_json packJsonData() const;
    void parseJsonData(const nlohmann::ordered_json& json);
};

// A button of a navigation bar.
class TqModelFileSubButton {
public:
    TQ_JSON_MODEL(TqModelFileSubButton);

    std::optional<std::string> buttonId;
    std::optional<std::string> classType;
    std::optional<std::string> title;
    std::optional<std::string> icon;
    std::vector<TqModelFileAction> actions;

    nlohmann::ordered_json packJsonData() const;
    void parseJsonData(const nlohmann::ordered_json& json);
};

// The buttons at one side of a page's navigation bar.
class TqModelFileNavigation {
public:
    TQ_JSON_MODEL(TqModelFileNavigation);

    std::optional<std::string> navigationId;
    std::optional<std::string> classType;
    std::optional<std::string> title;
    std::vector<TqModelFileSubButton> subButtons;

    nlohmann::ordered_json packJsonData() const;
    void parseJsonData(const nlohmann::ordered_json& json);
};

// One work-document page.
class TqModelFileStruct {
public:
    TQ_JSON_MODEL(TqModelFileStruct);

    // The page's id: ":"-separated parts, the last one the folder's number.
    std::optional<std::string> folderId;
    std::optional<std::string> classType;
    std::vector<TqModelFileContent> content;
    std::optional<std::string> title;
    std::optional<TqModelFileNavigation> navigationRight;

    // The number after the last ":" of folderId; 0 when it has no ":".
    std::int64_t currentFolderId() const;

    nlohmann::ordered_json packJsonData() const;
    void parseJsonData(const nlohmann::ordered_json& json);
};
