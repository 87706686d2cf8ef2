#pragma once

#include <string>
#include <vector>

// The synchronisation items as the server knows them, in the order it
// expects them: written out here, apart from the client's own table, so that
// a mistake in that table shows in the tests.
inline const std::vector<std::string> kTqExpectedSyncItems = {"SELF_CARD",
                                                              "CONTACT",
                                                              "SYS_MESSAGE",
                                                              "QUN",
                                                              "TOP_DIALOG",
                                                              "PERM_DIALOG",
                                                              "BEEN_READ_DIALOG",
                                                              "ORG_CONFIG",
                                                              "LOCATION_SHARE",
                                                              "AUDIO_CON",
                                                              "AUDIOCON_SYS_PHONENUMBER",
                                                              "SUBSCRIBE_SPOKESPERSONS_RELATION",
                                                              "CONTACT_INVITATION",
                                                              "THIRD_PARTY_NOTIFICATION",
                                                              "UPDATE_PACKAGE",
                                                              "ORG_DONATION_SETTING",
                                                              "SIP_CONFIG",
                                                              "VIRTUAL_ORG",
                                                              "NOTICE",
                                                              "CONFERENCE",
                                                              "MUTE_DIALOG",
                                                              "JS_VERIFY_INFO"};
