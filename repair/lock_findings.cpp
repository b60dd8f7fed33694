/*
 * Puts the facts taken from a folder's lock files into words and decides whether they make a
 * finding. LockSummary works from already converted LockFacts, while LockFindingsOf compares the
 * parsed files themselves, so it needs the net directory handed over separately in UTF-8. Both are
 * pure functions of their arguments and share no state.
 */
#include "lock_findings.h"

namespace repair {

namespace {

std::string Joined(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        joined += (joined.empty() ? "" : ", ") + name;
    }
    return joined;
}

}  // namespace

std::string LockSummary(const LockFacts& facts) {
    // Tested before the kind, because the remaining fields mean nothing when the layout was not
    // recognised; only the size is reported then.
    if (!facts.layoutKnown) {
        return "layout unknown (" + std::to_string(facts.size) + " bytes): nothing read from it";
    }
    std::string summary;
    // Puts the comma before every part but the first, so an absent stamp leaves no stray separator
    // behind.
    const auto add = [&](const std::string& part) { summary += (summary.empty() ? "" : ", ") + part; };
    switch (facts.kind) {
        case paradox::LockKind::ParadoxLck:
            return "the folder's lock marker: it records nothing more";
        case paradox::LockKind::UsersLck:
            add("net directory " + (facts.netDir.empty() ? std::string("(none)") : facts.netDir));
            if (facts.stamp) {
                add("stamp " + *facts.stamp);
            }
            add(facts.tables.empty() ? std::string("no tables") : "tables " + Joined(facts.tables));
            break;
        case paradox::LockKind::UsersNet:
            if (facts.stamp) {
                add("stamp " + *facts.stamp);
            }
            add(facts.users.empty() ? std::string("no users") : "users " + Joined(facts.users));
            break;
    }
    return summary;
}

std::vector<Finding> LockFindingsOf(const paradox::LockFile& usersLck,
                                    const std::string& netDir,
                                    const std::optional<paradox::LockFile>& usersNet) {
    std::vector<Finding> findings;
    // Both stamps are dereferenced below without a test of their own, so this relies on
    // lockForeignNet being true only when both files carry one.
    if (usersNet && paradox::lockForeignNet(usersLck, *usersNet)) {
        const std::string lockStamp = paradox::stampText(*usersLck.stamp);
        const std::string netStamp = paradox::stampText(*usersNet->stamp);
        findings.push_back(
            {"lock-foreign-net",
             "PDOXUSRS.LCK was made under the net file of " + netDir + " (stamp " + lockStamp +
                 "), not under the PDOXUSRS.NET beside it (stamp " + netStamp +
                 "): the application refuses the folder as controlled by another .NET file; close every "
                 "program that uses the folder, then delete PDOXUSRS.LCK and PARADOX.LCK (Tavrel deletes "
                 "nothing)",
             {{"lockStamp", lockStamp}, {"netStamp", netStamp}, {"netDir", netDir}}});
    }
    return findings;
}

}  // namespace repair
