/* FreeType's modules in the browser build: what TrueType fonts need (the TrueType driver
 * with its tables, glyph names, the auto-hinter SDL_ttf may ask for, the anti-aliased and
 * the monochrome rasterizers). The other formats' drivers would only grow the download. */
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
