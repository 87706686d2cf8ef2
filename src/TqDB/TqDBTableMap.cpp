#include "TqDB/TqDBTableMap.h"

#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/Contact/TqDBContact.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Favorite/TqDBFavorite.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/Org/TqDBOrg.h"
#include "TqDB/Org/TqDBPayAccount.h"
#include "TqDB/Resource/TqDBResource.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"

const std::vector<TqDBTableClass>& tqDBTableMap() {
    // Each class takes its place as its area joins the store:
    //   1 TqDBSettings, 2 TqDBConversation, 3 TqDBUserMessage, 4 TqDBOrg,
    //   5 TqDBPayAccount, 6 TqDBGroup, 7 TqDBContact, 8 TqDBResource;
    //   then TqDBFavorite, so that the favourites' table exists too.
    static const std::vector<TqDBTableClass> map = {
        TqDBTableClass::of<TqDBSettings>(),    TqDBTableClass::of<TqDBConversation>(),
        TqDBTableClass::of<TqDBUserMessage>(), TqDBTableClass::of<TqDBOrg>(),
        TqDBTableClass::of<TqDBPayAccount>(),  TqDBTableClass::of<TqDBGroup>(),
        TqDBTableClass::of<TqDBContact>(),     TqDBTableClass::of<TqDBResource>(),
        TqDBTableClass::of<TqDBFavorite>(),
    };
    return map;
}
