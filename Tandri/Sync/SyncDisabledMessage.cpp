/*
 * Picks the Chinese text for AppLanguage::chinese and the English one for every other language
 * value.
 */
#include "Tandri/Sync/SyncDisabledMessage.h"

namespace tandri {

std::string personalTeamSyncDisabledMessage(AppLanguage language) {
    return language == AppLanguage::chinese ? "Personal Team 调试构建中已禁用 CloudKit 同步。"
                                            : "CloudKit sync is disabled in the Personal Team debug build.";
}

} // namespace tandri
