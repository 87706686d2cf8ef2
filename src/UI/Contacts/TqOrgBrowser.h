#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "TqProtocol/Org/TqModelOrgStruct.h"
#include "UI/Contacts/TqOrgPath.h"

class LocalOrganization;
class TqContactsServices;

// What the organisation page shows of its browser; the page implements it
// with its widgets, tests with a recorder.
class TqOrgBrowserHost {
public:
    virtual ~TqOrgBrowserHost() = default;
    // The members or the departments changed: the rows are made again.
    virtual void reloadRows() = 0;
    // The path or the member count changed: the path bar is made again.
    virtual void genCurrentStructPath() = 0;
    // The failure notice with its retry link, together.
    virtual void hideReloadLabel(bool hidden) = 0;
    virtual void showNoResultView(bool shown) = 0;
    // The loading bar (starts and stops are counted by the bar).
    virtual void startLoading() = 0;
    virtual void stopLoading() = 0;
};

// The organisation page without its widgets: one department at a time (the
// one the user sits in first), its members and sub-departments, the path
// from the root with the member count, and the navigation between
// departments. Every request carries the generation of the navigation it
// belongs to; an answer of an earlier navigation, or for a department that
// is no longer current, is dropped (a department or children answer only
// stops the loading bar). Answers of a browser that is gone are dropped
// too. GUI thread.
class TqOrgBrowser final : public QObject {
    Q_OBJECT

public:
    using Members = std::shared_ptr<const std::vector<TqModelOrgStruct>>;

    TqOrgBrowser(TqContactsServices& services, TqOrgBrowserHost& host, QObject* parent = nullptr);
    ~TqOrgBrowser() override;

    void setSvrOrg(std::shared_ptr<LocalOrganization> org) { svrOrg_ = std::move(org); }
    const std::shared_ptr<LocalOrganization>& svrOrg() const { return svrOrg_; }

    // Opens a department (0: the one the user sits in).
    void genOrgStructWithStructId(std::int64_t structId);
    // Asks for the departments changed on the server; the current one is
    // reloaded when it was among them.
    void queryModifiedStruct();
    // Makes a department current: its member count and its path.
    void setCurrentStruct(std::optional<TqModelOrgStruct> department);
    // The page is about to be shown again.
    void viewWillAppear();
    // A click on the path's element `index`: its department, unless it is
    // the current one.
    void onClickPath(int index);
    // The retry link: the department asked for last (the user's own after a
    // failed lookup).
    void onLblRetryClicked();

    std::int64_t currentStructId() const { return currentStructId_; }
    const std::optional<TqModelOrgStruct>& currentStruct() const { return currentStruct_; }
    const Members& orgMembers() const { return orgMembers_; }
    const std::vector<TqModelOrgStruct>& orgStructs() const { return orgStructs_; }
    // The path bar's titles and their department ids.
    const TqOrgPath& currentPath() const { return currentPath_; }
    std::int32_t orgMemberNum() const { return orgMemberNum_; }
    // What the path bar shows: the titles, the last with the count.
    std::vector<QString> pathElementTitles() const;
    // Counts navigations.
    std::uint64_t generation() const { return generation_; }

private:
    bool isCurrent(std::int64_t structId, std::uint64_t generation) const;
    void askChildren(const TqModelOrgStruct& department, std::uint64_t generation);

    TqContactsServices& services_;
    TqOrgBrowserHost& host_;
    std::shared_ptr<LocalOrganization> svrOrg_;
    std::int64_t currentStructId_ = 0;
    std::optional<TqModelOrgStruct> currentStruct_;
    Members orgMembers_;
    std::vector<TqModelOrgStruct> orgStructs_;
    TqOrgPath currentPath_;
    std::int32_t orgMemberNum_ = 0;
    std::uint64_t generation_ = 0;
};
