# The Windows build: Brindle.dll as an in-process component server with its type library embedded.
enable_language(C RC)

# widl reads the standard .idl files from Wine's Windows headers and stdole2.tlb from Wine's 64-bit libraries.
find_program(BRINDLE_WIDL NAMES x86_64-w64-mingw32-widl widl REQUIRED)
find_path(BRINDLE_IDL_INCLUDE oaidl.idl PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(BRINDLE_STDOLE_DIR stdole2.tlb
          PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(idl ${CMAKE_CURRENT_SOURCE_DIR}/component/win32/Brindle.idl)
set(out ${CMAKE_CURRENT_BINARY_DIR}/component)
file(MAKE_DIRECTORY ${out})
add_custom_command(
  OUTPUT ${out}/Brindle.h ${out}/Brindle.tlb ${out}/Brindle_i.c
  COMMAND ${BRINDLE_WIDL} --win64 -I${BRINDLE_IDL_INCLUDE} -I${PROJECT_SOURCE_DIR} -L${BRINDLE_STDOLE_DIR}
          -h -t -u ${idl}
  WORKING_DIRECTORY ${out}
  DEPENDS ${idl} ${PROJECT_SOURCE_DIR}/brindle/members/MemberIds.h
  COMMENT "Type library from Brindle.idl"
  VERBATIM)

target_sources(brindle PRIVATE
  component/win32/ComServer.cpp
  component/win32/ClientObject.cpp
  component/win32/DualInterface.cpp
  component/win32/ServerState.cpp
  component/win32/VariantConversion.cpp
  component/win32/Wrapper.cpp
  component/win32/Brindle.def
  component/win32/Brindle.rc
  ${out}/Brindle_i.c)
set_source_files_properties(component/win32/Brindle.rc PROPERTIES OBJECT_DEPENDS ${out}/Brindle.tlb)
target_include_directories(brindle PRIVATE ${out})
target_link_libraries(brindle PRIVATE ole32 oleaut32 uuid advapi32)
# The C++ runtime goes inside the DLL, so nothing has to lie beside it but Entities.dat.
target_link_options(brindle PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(brindle PROPERTIES OUTPUT_NAME Brindle PREFIX "" IMPORT_PREFIX "" SOVERSION "" VERSION "")
