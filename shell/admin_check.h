#pragma once
// The start-up's administrator check.

// True when the calling user's token admits the built-in Administrators group.
bool IsUserAdministrator();
