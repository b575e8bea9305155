# Written by scripts/unity-groups: the sources the unity build (FW_UNITY)
# compiles together, per target. Sources not named here compile on their own.
# fw_unity_group(FOLDER TARGET GROUP SOURCES...): FOLDER made TARGET; the
# sources are paths from the top of the tree.
fw_unity_group(content fw-picture-builder 0
  content/build_pictures_main.cpp
  content/pictures.cpp)
fw_unity_group(content fw_content 0
  content/config_builder.cpp
  content/content_chunks.cpp
  content/default_templates.cpp
  content/resource_compiler.cpp
  content/resource_decompiler.cpp
  content/system_files.cpp
  content/warehouse_content.cpp)
fw_unity_group(devices fw-dxf-read 0
  devices/dxf_read_main.cpp
  devices/dxf_reply.cpp)
fw_unity_group(devices fw_devices 0
  devices/builtin_table.cpp
  devices/dxf_reply.cpp
  devices/fw_display.cpp)
fw_unity_group(devices fw_devices 1
  devices/fw_time.cpp
  devices/image_codec.cpp
  devices/link_protocol.cpp)
fw_unity_group(editors/shape fw_editors_shape 0
  editors/shape/facet_editor.cpp
  editors/shape/facet_tree.cpp
  editors/shape/shape_commands.cpp
  editors/shape/shape_editor_state.cpp)
fw_unity_group(editors/shape fw_editors_shape 1
  editors/shape/shape_point_commands.cpp
  editors/shape/shape_slot_commands.cpp)
fw_unity_group(editors/shape fw_editors_shape 2
  editors/shape/shape_edit_buffer.cpp
  editors/shape/shape_editor.cpp)
fw_unity_group(editors/world fw_editors_world 0
  editors/world/pointer_tools.cpp
  editors/world/world_attributes.cpp
  editors/world/world_commands.cpp)
fw_unity_group(editors/world fw_editors_world 1
  editors/world/world_file_commands.cpp
  editors/world/world_hierarchy.cpp
  editors/world/world_layers.cpp
  editors/world/world_program_attributes.cpp
  editors/world/world_prompt.cpp)
fw_unity_group(editors/world fw_editors_world 2
  editors/world/world_selection.cpp
  editors/world/world_snapshot.cpp)
fw_unity_group(editors/world fw_editors_world 3
  editors/world/world_create.cpp
  editors/world/world_editor.cpp
  editors/world/world_nudges.cpp
  editors/world/world_relocation.cpp)
fw_unity_group(editors/world fw_editors_world 4
  editors/world/world_services.cpp
  editors/world/world_tree.cpp)
fw_unity_group(editors/world fw_editors_world 5
  editors/world/world_drag_handles.cpp
  editors/world/world_dxf_import.cpp
  editors/world/world_placement.cpp)
fw_unity_group(engine/core fw_engine_core 0
  engine/core/arena.cpp
  engine/core/config.cpp
  engine/core/device_library.cpp
  engine/core/display_device.cpp
  engine/core/engine_state.cpp
  engine/core/events.cpp
  engine/core/exit_and_defaults.cpp
  engine/core/exit_routines.cpp)
fw_unity_group(engine/core fw_engine_core 1
  engine/core/fixed_math.cpp
  engine/core/message_table.cpp
  engine/core/number_text.cpp
  engine/core/pointer.cpp
  engine/core/undo.cpp
  engine/core/undo_journal.cpp
  engine/core/views.cpp)
fw_unity_group(engine/core fw_engine_core 2
  engine/core/world_clock.cpp
  engine/core/world_db.cpp
  engine/core/world_reset.cpp)
fw_unity_group(engine/dialogue fw_engine_dialogue 0
  engine/dialogue/button_items.cpp
  engine/dialogue/caret.cpp
  engine/dialogue/dialogue_services.cpp
  engine/dialogue/focus.cpp)
fw_unity_group(engine/dialogue fw_engine_dialogue 1
  engine/dialogue/input.cpp
  engine/dialogue/item_services.cpp
  engine/dialogue/items.cpp
  engine/dialogue/list_box.cpp
  engine/dialogue/manager.cpp
  engine/dialogue/menu_entries.cpp
  engine/dialogue/pick_lists.cpp)
fw_unity_group(engine/dialogue fw_engine_dialogue 2
  engine/dialogue/resource_convert.cpp
  engine/dialogue/resources.cpp
  engine/dialogue/root_items.cpp
  engine/dialogue/scroll_bars.cpp
  engine/dialogue/stacking.cpp
  engine/dialogue/text_editor.cpp)
fw_unity_group(engine/dialogue fw_engine_dialogue 3
  engine/dialogue/text_line.cpp
  engine/dialogue/text_page.cpp)
fw_unity_group(engine/dialogue fw_engine_dialogue 4
  engine/dialogue/colour_chart.cpp
  engine/dialogue/drawing.cpp
  engine/dialogue/field_items.cpp)
fw_unity_group(engine/dialogue fw_engine_dialogue 5
  engine/dialogue/field_utils.cpp
  engine/dialogue/object_view.cpp
  engine/dialogue/run_dialogue.cpp
  engine/dialogue/text_page_item.cpp)
fw_unity_group(engine/kpl fw_engine_kpl 0
  engine/kpl/kpl_attribute_ops.cpp
  engine/kpl/kpl_bend_ops.cpp
  engine/kpl/kpl_builtins.cpp
  engine/kpl/kpl_compiler.cpp
  engine/kpl/kpl_console_ops.cpp
  engine/kpl/kpl_dde_ops.cpp)
fw_unity_group(engine/kpl fw_engine_kpl 1
  engine/kpl/kpl_debugger.cpp
  engine/kpl/kpl_decoded.cpp
  engine/kpl/kpl_display_ops.cpp
  engine/kpl/kpl_file_ops.cpp
  engine/kpl/kpl_fire_ops.cpp
  engine/kpl/kpl_geometry_ops.cpp
  engine/kpl/kpl_input_ops.cpp)
fw_unity_group(engine/kpl fw_engine_kpl 2
  engine/kpl/kpl_interpreter.cpp
  engine/kpl/kpl_keywords.cpp
  engine/kpl/kpl_light_ops.cpp
  engine/kpl/kpl_loading_ops.cpp
  engine/kpl/kpl_name_ops.cpp
  engine/kpl/kpl_object_edit_ops.cpp
  engine/kpl/kpl_scheduler.cpp)
fw_unity_group(engine/kpl fw_engine_kpl 3
  engine/kpl/kpl_sound_ops.cpp
  engine/kpl/kpl_state_ops.cpp
  engine/kpl/kpl_string_ops.cpp
  engine/kpl/kpl_values.cpp)
fw_unity_group(engine/run fw_engine_run 0
  engine/run/background.cpp
  engine/run/beholder.cpp
  engine/run/beholder_commands.cpp
  engine/run/clipping.cpp)
fw_unity_group(engine/run fw_engine_run 1
  engine/run/layer2d.cpp
  engine/run/renderer.cpp)
fw_unity_group(engine/run fw_engine_run 2
  engine/run/display.cpp
  engine/run/draw_order.cpp)
fw_unity_group(engine/run fw_engine_run 3
  engine/run/dynamics.cpp
  engine/run/facet_output.cpp
  engine/run/sorting_cuboids.cpp)
fw_unity_group(engine/shape fw_engine_shape 0
  engine/shape/name_table.cpp
  engine/shape/shape_data.cpp
  engine/shape/shape_exchange.cpp)
fw_unity_group(engine/start fw_engine_start 0
  engine/start/api_vectors.cpp
  engine/start/device_start.cpp
  engine/start/function_handlers.cpp)
fw_unity_group(engine/storage fw_engine_storage 0
  engine/storage/chunk_file.cpp
  engine/storage/clipboard_file.cpp
  engine/storage/component_loaders.cpp
  engine/storage/data_files.cpp
  engine/storage/dxf_host.cpp
  engine/storage/dxf_objects.cpp)
fw_unity_group(engine/storage fw_engine_storage 1
  engine/storage/thumbnail_record.cpp
  engine/storage/whole_file.cpp
  engine/storage/world_stamp.cpp
  engine/storage/world_writer.cpp)
fw_unity_group(engine/storage fw_engine_storage 2
  engine/storage/dxf_shapes.cpp
  engine/storage/file_commands.cpp
  engine/storage/world_open.cpp)
fw_unity_group(host/headless fw_host_headless 0
  host/headless/frame_runner.cpp
  host/headless/headless_args.cpp
  host/headless/headless_host.cpp
  host/headless/png_writer.cpp)
fw_unity_group(platform fw_platform 0
  platform/arj.cpp
  platform/clock.cpp
  platform/engine_text.cpp
  platform/file_url.cpp
  platform/paths.cpp
  platform/pcx_picture.cpp
  platform/private_folder.cpp
  platform/settings.cpp)
fw_unity_group(platform fw_platform 1
  platform/shared_page.cpp
  platform/szdd.cpp)
fw_unity_group(shell fw_shell 0
  shell/key_codes.cpp
  shell/main_frame.cpp
  shell/move_bar_widget.cpp
  shell/palette_grid_widget.cpp
  shell/plugin_window.cpp
  shell/qt_dialog_bases.cpp
  shell/qt_dialog_runner.cpp
  shell/qt_loop_host.cpp)
fw_unity_group(shell fw_shell 1
  shell/shell_host.cpp
  shell/splash_window.cpp
  shell/text_print.cpp
  shell/view_cursors.cpp
  shell/view_print.cpp
  shell/world_status_refresh.cpp)
fw_unity_group(shell fw_shell 2
  shell/application.cpp
  shell/dde_transport.cpp
  shell/editor_status_bar.cpp
  shell/facet_editor_window.cpp
  shell/facet_tree_widget.cpp
  shell/frame_control_bars.cpp
  shell/frame_pointer.cpp
  shell/view.cpp)
fw_unity_group(shell/core fw_shell_core 0
  shell/core/alert_box.cpp
  shell/core/anchors.cpp
  shell/core/app_commands.cpp
  shell/core/attribute_dialogs.cpp
  shell/core/bar_templates.cpp
  shell/core/command_line.cpp
  shell/core/command_tables.cpp
  shell/core/dde_client.cpp)
fw_unity_group(shell/core fw_shell_core 1
  shell/core/dde_router.cpp
  shell/core/dde_server.cpp
  shell/core/debug_dialogs.cpp
  shell/core/dialog_bases.cpp
  shell/core/dialog_behaviour.cpp
  shell/core/dialog_framework.cpp
  shell/core/document.cpp)
fw_unity_group(shell/core fw_shell_core 2
  shell/core/dxf_dialogs.cpp
  shell/core/engine_memory.cpp
  shell/core/facet_colour_dialog.cpp
  shell/core/facet_tree_view.cpp
  shell/core/file_services.cpp
  shell/core/frame_bars.cpp
  shell/core/layers_dialog.cpp)
fw_unity_group(shell/core fw_shell_core 3
  shell/core/link_dialog.cpp
  shell/core/link_streams.cpp
  shell/core/main_loop.cpp
  shell/core/menu_captions.cpp
  shell/core/mime_types.cpp
  shell/core/move_bar.cpp
  shell/core/nudge_keys.cpp
  shell/core/object_name_dialog.cpp)
fw_unity_group(shell/core fw_shell_core 4
  shell/core/palette_grid.cpp
  shell/core/pending_services.cpp
  shell/core/pointer_help.cpp
  shell/core/polled_launchers.cpp
  shell/core/preferences.cpp
  shell/core/shape_name_dialog.cpp
  shell/core/shared_page_service.cpp
  shell/core/shell_state.cpp)
fw_unity_group(shell/core fw_shell_core 5
  shell/core/shell_strings.cpp
  shell/core/small_dialogs.cpp
  shell/core/status_panes.cpp
  shell/core/text_window.cpp
  shell/core/thumbnail_pictures.cpp
  shell/core/view_commands.cpp
  shell/core/view_printing.cpp)
fw_unity_group(shell/core fw_shell_core 6
  shell/core/view_step.cpp
  shell/core/warehouse.cpp
  shell/core/world_dialogs.cpp)
fw_unity_group(shell/core fw_shell_core 7
  shell/core/dialogue_bridge.cpp
  shell/core/startup_dialogs.cpp)
fw_unity_group(tests test_content 0
  tests/content/content_test.cpp
  tests/content/resource_text_test.cpp)
fw_unity_group(tests test_devices 0
  tests/devices/builtin_devices_test.cpp
  tests/devices/dxf_reply_test.cpp
  tests/devices/image_codec_test.cpp
  tests/devices/link_library_test.cpp)
fw_unity_group(tests test_editors_shape 0
  tests/editors/shape/facet_tree_test.cpp
  tests/editors/shape/shape_editor_test.cpp
  tests/editors/shape/shape_point_facet_commands_test.cpp
  tests/editors/shape/shape_slot_commands_test.cpp)
fw_unity_group(tests test_editors_world 0
  tests/editors/world/world_attachment_test.cpp
  tests/editors/world/world_create_test.cpp
  tests/editors/world/world_dxf_import_test.cpp
  tests/editors/world/world_editor_test.cpp
  tests/editors/world/world_file_commands_test.cpp)
fw_unity_group(tests test_editors_world 1
  tests/editors/world/world_layers_test.cpp
  tests/editors/world/world_nudges_test.cpp
  tests/editors/world/world_program_attributes_test.cpp
  tests/editors/world/world_selection_test.cpp
  tests/editors/world/world_view_test.cpp)
fw_unity_group(tests test_editors_world 2
  tests/editors/world/world_attributes_test.cpp
  tests/editors/world/world_drag_test.cpp)
fw_unity_group(tests test_engine_core 0
  tests/engine/core/api_vectors_test.cpp
  tests/engine/core/config_test.cpp
  tests/engine/core/device_library_test.cpp
  tests/engine/core/events_test.cpp
  tests/engine/core/fixed_math_test.cpp
  tests/engine/core/function_handlers_test.cpp
  tests/engine/core/hierarchy_test.cpp
  tests/engine/core/message_table_test.cpp)
fw_unity_group(tests test_engine_core 1
  tests/engine/core/number_text_test.cpp
  tests/engine/core/pointer_test.cpp
  tests/engine/core/startup_test.cpp
  tests/engine/core/undo_test.cpp
  tests/engine/core/views_test.cpp)
fw_unity_group(tests test_engine_dialogue 0
  tests/engine/dialogue/choosing_items_test.cpp
  tests/engine/dialogue/drawing_test.cpp
  tests/engine/dialogue/focus_test.cpp
  tests/engine/dialogue/input_test.cpp
  tests/engine/dialogue/items_test.cpp)
fw_unity_group(tests test_engine_dialogue 1
  tests/engine/dialogue/reload_test.cpp
  tests/engine/dialogue/resource_convert_test.cpp
  tests/engine/dialogue/resources_test.cpp
  tests/engine/dialogue/run_test.cpp
  tests/engine/dialogue/stacking_test.cpp
  tests/engine/dialogue/text_editor_test.cpp)
fw_unity_group(tests test_engine_dialogue 2
  tests/engine/dialogue/fields_test.cpp
  tests/engine/dialogue/manager_test.cpp)
fw_unity_group(tests test_engine_kpl 0
  tests/engine/kpl/kpl_compiler_test.cpp
  tests/engine/kpl/kpl_core_ops_test.cpp
  tests/engine/kpl/kpl_debugger_test.cpp)
fw_unity_group(tests test_engine_kpl 1
  tests/engine/kpl/kpl_fire_builtins_test.cpp
  tests/engine/kpl/kpl_input_builtins_test.cpp
  tests/engine/kpl/kpl_interpreter_test.cpp
  tests/engine/kpl/kpl_object_builtins_test.cpp)
fw_unity_group(tests test_engine_kpl 2
  tests/engine/kpl/kpl_scheduler_test.cpp
  tests/engine/kpl/kpl_string_builtins_test.cpp)
fw_unity_group(tests test_engine_kpl 3
  tests/engine/kpl/kpl_console_builtins_test.cpp
  tests/engine/kpl/kpl_decoded_test.cpp
  tests/engine/kpl/kpl_display_builtins_test.cpp
  tests/engine/kpl/kpl_file_builtins_test.cpp)
fw_unity_group(tests test_engine_run 0
  tests/engine/run/background_test.cpp
  tests/engine/run/beholder_commands_test.cpp
  tests/engine/run/beholder_test.cpp
  tests/engine/run/clipping_test.cpp
  tests/engine/run/decorations_test.cpp
  tests/engine/run/display_test.cpp
  tests/engine/run/draw_order_test.cpp
  tests/engine/run/dynamics_test.cpp)
fw_unity_group(tests test_engine_run 1
  tests/engine/run/layer2d_test.cpp
  tests/engine/run/reference_image_test.cpp
  tests/engine/run/renderer_test.cpp
  tests/engine/run/sorting_cuboids_test.cpp
  tests/engine/run/transform_test.cpp
  tests/engine/run/view_path_test.cpp)
fw_unity_group(tests test_engine_shape 0
  tests/engine/shape/shape_data_test.cpp
  tests/engine/shape/shape_exchange_test.cpp)
fw_unity_group(tests test_engine_storage 0
  tests/engine/storage/chunk_file_test.cpp
  tests/engine/storage/clipboard_file_test.cpp
  tests/engine/storage/data_files_test.cpp
  tests/engine/storage/thumbnail_record_test.cpp
  tests/engine/storage/whole_file_test.cpp)
fw_unity_group(tests test_engine_storage 1
  tests/engine/storage/world_stamp_test.cpp
  tests/engine/storage/world_writer_test.cpp
  tests/engine/storage/zql_stream_test.cpp)
fw_unity_group(tests test_platform 0
  tests/platform/arj_test.cpp
  tests/platform/file_url_test.cpp
  tests/platform/settings_paths_test.cpp
  tests/platform/shared_page_test.cpp)
fw_unity_group(tests test_shell 0
  tests/shell/alert_box_test.cpp
  tests/shell/application_test.cpp
  tests/shell/dde_socket_test.cpp
  tests/shell/dialog_bases_test.cpp
  tests/shell/document_test.cpp
  tests/shell/facet_editor_test.cpp
  tests/shell/frame_bars_test.cpp)
fw_unity_group(tests test_shell 1
  tests/shell/layers_program_test.cpp
  tests/shell/menu_items_test.cpp
  tests/shell/palette_grid_test.cpp
  tests/shell/plugin_mode_test.cpp
  tests/shell/program_bars_test.cpp
  tests/shell/shape_editor_test.cpp
  tests/shell/startup_test.cpp)
fw_unity_group(tests test_shell 2
  tests/shell/view_test.cpp
  tests/shell/warehouse_window_test.cpp
  tests/shell/world_attributes_program_test.cpp
  tests/shell/world_drag_program_test.cpp
  tests/shell/world_nudge_program_test.cpp
  tests/shell/world_password_test.cpp)
fw_unity_group(tests test_shell 3
  tests/shell/world_program_edit_test.cpp
  tests/shell/world_selection_program_test.cpp)
fw_unity_group(tests test_shell 4
  tests/shell/frame_test.cpp
  tests/shell/view_pointer_test.cpp
  tests/shell/world_dxf_import_program_test.cpp
  tests/shell/world_editor_test.cpp)
fw_unity_group(tests test_shell_core 0
  tests/shell/core/attribute_dialogs_test.cpp
  tests/shell/core/bridge_test.cpp
  tests/shell/core/command_line_test.cpp
  tests/shell/core/dde_server_test.cpp
  tests/shell/core/debug_dialogs_test.cpp
  tests/shell/core/dialog_bases_test.cpp
  tests/shell/core/dialog_behaviour_test.cpp)
fw_unity_group(tests test_shell_core 1
  tests/shell/core/document_load_test.cpp
  tests/shell/core/dxf_dialogs_test.cpp
  tests/shell/core/engine_start_test.cpp
  tests/shell/core/facet_colour_dialog_test.cpp
  tests/shell/core/file_names_test.cpp
  tests/shell/core/link_dialog_test.cpp
  tests/shell/core/main_loop_test.cpp
  tests/shell/core/move_bar_test.cpp)
fw_unity_group(tests test_shell_core 2
  tests/shell/core/plugin_services_test.cpp
  tests/shell/core/pointer_help_test.cpp
  tests/shell/core/polled_launchers_test.cpp
  tests/shell/core/preferences_test.cpp
  tests/shell/core/shell_execute_test.cpp
  tests/shell/core/status_panes_test.cpp)
fw_unity_group(tests test_shell_core 3
  tests/shell/core/text_window_test.cpp
  tests/shell/core/view_commands_test.cpp
  tests/shell/core/warehouse_test.cpp
  tests/shell/core/world_dialogs_test.cpp)
