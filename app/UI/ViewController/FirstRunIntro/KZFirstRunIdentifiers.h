#pragma once

// The screens of the first-run storyboards by identifier. The pending-account one is the flow
// manager's (KZPendingAccountViewControllerIdentifier); the create-account form and the title screens
// are the layout's own transitions.
inline const char* const KZSignInViewControllerIdentifier = "KZSignInViewController";
inline const char* const KZAccountCreatedViewControllerRootIdentifier = "KZAccountCreatedViewController_Root";
inline const char* const KZAccountApprovedViewControllerIdentifier = "KZAccountApprovedViewController";
inline const char* const KZTourViewControllerIdentifier = "KZTourViewController";
inline const char* const KZCreateAccountViewControllerIdentifier = "KZCreateAccountViewController";
inline const char* const KZPreTourViewControllerIdentifier = "KZPreTourViewController";
inline const char* const KZPostTourViewControllerIdentifier = "KZPostTourViewController";
