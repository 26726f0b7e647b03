#pragma once

#include "crashreport/send/SmtpClient.h"
#include "crashreport/settings/QEAttachments.h"

#include <string>
#include <vector>

// The files a send hands to its channel: attachments without a zip name as they are; those
// that share a zip name (compared without regard to case) packed into one ZIP archive of that
// name in folder, at the place of the group's first member, sent under the zip name with the
// first member's form field. Unreadable files are left out of their archive; an archive with
// nothing in it is left out of the list.
std::vector<TSendFile> PrepareSendList(const std::vector<TQEAttachment>& attachments,
                                       const std::string& folder);

// Whether the list carries the attachment: as itself, or inside the archive of its zip name.
bool SendListCarries(const std::vector<TSendFile>& list, const TQEAttachment& item,
                     const std::string& folder);
