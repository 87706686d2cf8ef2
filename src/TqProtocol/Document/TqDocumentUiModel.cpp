/*
 * Builds folder path steps and reads a row's creation time and resource id from the model it
 * wraps, with 0 or an empty string when type and model disagree.
 */
#include "TqProtocol/Document/TqDocumentUiModel.h"

TqFilePathUiModel::TqFilePathUiModel(std::int64_t folderId_, std::string name_,
                                     std::string cellType_)
    : folderId(folderId_), name(std::move(name_)), cellType(std::move(cellType_)) {}

std::int64_t TqDocumentUiModel::createTime() const {
    const auto* wrapped = std::get_if<TqModelDocument>(&document);
    // get_if gives null for another alternative, so a document row still holding monostate answers
    // 0 instead of throwing.
    return type == kTypeDocument && wrapped != nullptr ? wrapped->createTime : 0;
}

std::string TqDocumentUiModel::resourceId() const {
    if (type == kTypeDocument) {
        if (const auto* wrapped = std::get_if<TqModelDocument>(&document)) {
            return wrapped->resourceId.value_or(std::string());
        }
    } else if (type == kTypeFile) {
        if (const auto* wrapped = std::get_if<TqModelFile>(&document)) {
            return wrapped->value.value_or(std::string());
        }
    }
    return {};
}
