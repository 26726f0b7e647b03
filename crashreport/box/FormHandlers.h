#pragma once

// Puts the contact and screenshot pages' handlers into the assistant engine's table of page
// handlers, under the names the pages' forms give. The process that shows assistants calls it
// before the first one.
void InstallFormHandlers();
