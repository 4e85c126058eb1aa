# The link window, the categories window and the two dialogs around link testing.
list(APPEND RECORDS_SOURCES
  frmLinks.cpp frmLinks.h
  frmCategories.cpp frmCategories.h
  frmSetTest.cpp frmSetTest.h
  frmCheckTestRules.cpp frmCheckTestRules.h)
