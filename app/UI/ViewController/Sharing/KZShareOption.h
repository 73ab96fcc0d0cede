#pragma once

// The share channels the user picks from, single bits of a plain integer.
enum KZShareOption : unsigned {
    KZShareOptionEmail = 1,
    KZShareOptionFacebook = 2,
    KZShareOptionTwitter = 4,
    KZShareOptionMessages = 8,
    KZShareOptionCopyLink = 16,
    KZShareOptionInvite = 32,
};
