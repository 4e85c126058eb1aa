# The site properties window and the small dialogs that go with the site and link commands.
list(APPEND RECORDS_SOURCES
  frmSites.cpp frmSites.h
  clsSelectionDialog.cpp clsSelectionDialog.h
  frmSelectionDialog.cpp frmSelectionDialog.h
  frmSiteReport.cpp frmSiteReport.h)
