/*
 * Turns the attachment list into the files actually sent, packing items that share a zip name into
 * one archive in the given folder. Items without a zip name pass through. Each group of zipped
 * items takes a placeholder at the list position of its first member and is written after all
 * members are collected. SendListCarries recomputes the path an item would have and checks whether
 * the finished list holds it.
 */
#include "crashreport/send/SendList.h"

#include "crashreport/system/ReportPaths.h"
#include "crashreport/toolkit/files/QelZip.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <algorithm>

namespace {

struct ZipGroup {
    std::string zipName;
    std::string fieldName;
    std::size_t position;
    std::vector<std::string> files;
    std::vector<std::string> names;
};

ZipGroup* findGroup(std::vector<ZipGroup>& groups, const std::string& zipName) {
    for (ZipGroup& group : groups) {
        if (SameTextFolded(group.zipName, zipName)) {
            return &group;
        }
    }
    return nullptr;
}

// Only the name counts: a zip name with folders must not write outside the folder.
std::string archivePath(const std::string& folder, const std::string& zipName) {
    // Only the last path component is used, so a zip name like "sub/logs.zip" is written as folder
    // + "/logs.zip".
    return folder + "/" + ExtractName(zipName);
}

} // namespace

std::vector<TSendFile> PrepareSendList(const std::vector<TQEAttachment>& attachments,
                                       const std::string& folder) {
    std::vector<TSendFile> list;
    std::vector<ZipGroup> groups;
    for (const TQEAttachment& item : attachments) {
        if (item.zipName.empty()) {
            list.push_back({item.sourceFile, item.sendAsName, item.fieldName});
            continue;
        }
        const std::string zipName = ExtractName(item.zipName);
        ZipGroup* group = findGroup(groups, zipName);
        if (!group) {
            // The archive takes the first member's place: A (no zip), B and C (zip "logs.zip")
            // give [A, archive of B and C]. Matching by SameTextFolded puts "LOGS.zip" in that
            // same group.
            list.push_back({});
            groups.push_back({zipName, item.fieldName, list.size() - 1, {}, {}});
            group = &groups.back();
        }
        group->files.push_back(item.sourceFile);
        group->names.push_back(item.sendAsName);
    }
    std::vector<bool> keep(list.size(), true);
    for (const ZipGroup& group : groups) {
        const std::string archive = archivePath(folder, group.zipName);
        // Empty, "." and ".." names, and archives that fail to write, are dropped from the list
        // instead of sending a missing file.
        keep[group.position] = !group.zipName.empty() && group.zipName != "." &&
                               group.zipName != ".." &&
                               WriteZipArchive(archive, group.files, group.names);
        list[group.position] = {archive, group.zipName, group.fieldName};
    }
    std::vector<TSendFile> kept;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (keep[i]) {
            kept.push_back(list[i]);
        }
    }
    return kept;
}

bool SendListCarries(const std::vector<TSendFile>& list, const TQEAttachment& item,
                     const std::string& folder) {
    // Zipped items are looked up by their archive path, so any member being carried means the
    // archive was kept.
    const std::string path =
        item.zipName.empty() ? item.sourceFile : archivePath(folder, item.zipName);
    return std::any_of(list.begin(), list.end(),
                       [&](const TSendFile& file) { return file.path == path; });
}
